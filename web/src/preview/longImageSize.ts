// Sizes of the long image and the file name it is saved under.
import { safeFileName } from '../common';
import { longImageTexts } from './longImageTexts';

/** Layout width in CSS pixels (a phone's article column). */
export const longImageWidth = 375;
/** Padding on every side of the layout, in CSS pixels. */
export const longImagePadding = 20;
/** Device pixels per CSS pixel by default. */
export const longImageScale = 2;
/** The tallest canvas the export makes, in device pixels; browsers refuse larger ones. */
export const canvasLimit = 30_000;

/**
 * Device pixels per CSS pixel for a layout `h` CSS pixels tall: double resolution while the
 * canvas stays within the limit, else single; throws the user's text when even that is too tall.
 */
export function longImageScaleFor(h: number): number {
  if (h <= 0) throw new Error(longImageTexts.empty);
  if (h * longImageScale <= canvasLimit) return longImageScale;
  if (h <= canvasLimit) return 1;
  throw new Error(longImageTexts.tooLong(h));
}

/** The proposed file name: the draft's name (or "长图" without a draft) made safe, with ".png". */
export function longImageFileName(draftName: string | null | undefined): string {
  return safeFileName(draftName || longImageTexts.defaultName) + '.png';
}
