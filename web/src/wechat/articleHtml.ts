// The article HTML as WeChat takes it: dead links unwrapped, image styles dropped, quotes in
// style attributes escaped, and WeChat's size limits.
import type { CoverChoice } from './publishTypes';
import { limitTexts } from './publishTexts';
import type { DraftTarget, ImageSource } from './types';

export const MAX_TITLE = 32;
export const MAX_AUTHOR = 16;
export const MAX_DIGEST = 120;
export const MAX_CONTENT_CHARS = 20_000;
export const MAX_CONTENT_BYTES = 1_048_576;

export function parseBody(html: string): HTMLElement {
  return new DOMParser().parseFromString(html, 'text/html').body;
}

export function cleanForWechat(html: string): string {
  const body = parseBody(html);
  for (const a of Array.from(body.querySelectorAll('a'))) {
    const href = a.getAttribute('href');
    if (href && !href.startsWith('#')) continue;
    // A link that leads nowhere in WeChat loses its anchor, not its content.
    a.replaceWith(...Array.from(a.childNodes));
  }
  for (const img of Array.from(body.querySelectorAll('img'))) img.removeAttribute('style');
  return body.innerHTML;
}

/** Runs on the serialised text: a later parse would turn &#39; back into '. */
export function escapeStyleQuotes(html: string): string {
  return html.replace(/(\sstyle=")([^"]*)"/g, (_m, head: string, value: string) => head + value.replace(/'/g, '&#39;') + '"');
}

export function contentLimitError(html: string): string | null {
  if (html.length > MAX_CONTENT_CHARS) return limitTexts.tooManyChars(html.length);
  const bytes = new TextEncoder().encode(html).length;
  if (bytes > MAX_CONTENT_BYTES) return limitTexts.tooManyBytes(bytes);
  return null;
}

/**
 * The upload name of an image: its alt without the characters file names refuse, line breaks and
 * other control characters as blanks, or image-{position}.
 */
export function imageUploadName(alt: string, position: number, fallback = `image-${position}`): string {
  const name = alt
    .replace(/[\\/:*?<>|"]/g, '')
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f\u007f]+/g, ' ')
    .trim()
    .slice(0, 40);
  return name || fallback;
}

/** The first image of the content with a data URL or an http(s) address. */
export function firstContentImage(html: string): { source: ImageSource; filename: string } | null {
  for (const img of Array.from(parseBody(html).querySelectorAll('img'))) {
    const src = img.getAttribute('src') ?? '';
    const filename = imageUploadName(img.getAttribute('alt') ?? '', 0, 'cover');
    if (src.startsWith('data:')) return { source: { dataUrl: src }, filename };
    if (/^https?:\/\//i.test(src)) return { source: { url: src }, filename };
  }
  return null;
}

export interface CheckInputs {
  title: string;
  author: string;
  cover?: CoverChoice | null;
  target?: DraftTarget | null;
}

/** The local checks before anything is sent; every failure, in a fixed order. */
export function prePublishChecks(html: string, inputs: CheckInputs): string[] {
  const body = parseBody(html);
  const hasText = (body.textContent ?? '').replace(/\s+/g, '') !== '';
  const hasImage = body.querySelector('img') !== null;
  const title = inputs.title.trim();
  const failures: string[] = [];
  if (!title) failures.push(limitTexts.titleEmpty);
  else if (title.length > MAX_TITLE) failures.push(limitTexts.titleTooLong(title.length));
  if (!hasText && !hasImage) failures.push(limitTexts.bodyEmpty);
  if (!inputs.cover && !inputs.target?.thumbMediaId && !hasImage) failures.push(limitTexts.coverMissing);
  if (inputs.author.trim().length > MAX_AUTHOR) failures.push(limitTexts.authorTooLong);
  return failures;
}
