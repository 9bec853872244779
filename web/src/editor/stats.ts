// The head line's character counter (against WeChat's 20,000-character limit) and reading time.

export type CountState = 'normal' | 'warn' | 'over';

export const wechatCharLimit = 20_000;
export const warnCharCount = 18_000;
export const charsPerMinute = 400;

/** Texts at least this long keep their count: a long draft's text is counted once. */
const KEEP_COUNT_CHARS = 10_000;

/** The last long text counted or told of, with its count. */
let known: { text: string; n: number } | null = null;

/** Whether the UTF-16 code unit `c` is white space as a regular expression's `\s` matches it. */
function isSpace(c: number): boolean {
  if (c <= 32) return c === 32 || (c >= 9 && c <= 13);
  if (c < 160) return false;
  return (
    c === 160 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/**
 * Characters of `text` that are not white space, counted every time. Scanned in place: a copy of
 * the text without its spaces (tens of MB for a long draft) would cost ten times the scan, and
 * as much again to collect.
 */
export function countNonSpace(text: string): number {
  let spaces = 0;
  for (let i = 0; i < text.length; i++) if (isSpace(text.charCodeAt(i))) spaces++;
  return text.length - spaces;
}

/** Characters that are not white space, Markdown marks included, in UTF-16 code units. */
export function countCharacters(text: string): number {
  if (known?.text === text) return known.n;
  const n = countNonSpace(text);
  if (text.length >= KEEP_COUNT_CHARS) known = { text, n };
  return n;
}

/** Tells countCharacters the count of `text`, worked out without scanning it. */
export function knowCharacterCount(text: string, n: number): void {
  known = { text, n };
}

/** The count of `text` when it is known without scanning it. */
export function knownCharacterCount(text: string): number | undefined {
  return known?.text === text ? known.n : undefined;
}

export function countState(n: number): CountState {
  if (n >= wechatCharLimit) return 'over';
  if (n >= warnCharCount) return 'warn';
  return 'normal';
}

export function readingMinutes(n: number): number {
  return Math.max(1, Math.round(n / charsPerMinute));
}
