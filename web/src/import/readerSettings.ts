// The reader service's two settings: the user's API key and whether imports store images.
// The native store keeps the key protected at rest; the page only reads and writes it.
import { getAppConfig, removeAppConfig, setAppConfig } from '../common';

export const READER_KEY = 'reader-key';
export const READER_WITH_IMAGES = 'reader-with-images';

/** The API key, or "" when none is stored. */
export function readerKey(): string {
  return getAppConfig(READER_KEY) ?? '';
}

/** Stores the trimmed key; an empty one removes the setting. */
export function setReaderKey(value: string): void {
  const key = value.trim();
  if (key) setAppConfig(READER_KEY, key);
  else removeAppConfig(READER_KEY);
}

/** On unless the stored value is exactly "off". */
export function readerWithImages(): boolean {
  return getAppConfig(READER_WITH_IMAGES) !== 'off';
}

export function setReaderWithImages(on: boolean): void {
  setAppConfig(READER_WITH_IMAGES, on ? 'on' : 'off');
}
