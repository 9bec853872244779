// The head line's character counter (against WeChat's 20,000-character limit) and reading time.

export type CountState = 'normal' | 'warn' | 'over';

export const wechatCharLimit = 20_000;
export const warnCharCount = 18_000;
export const charsPerMinute = 400;

/** Characters that are not white space, Markdown marks included, in UTF-16 code units. */
export function countCharacters(text: string): number {
  return text.replace(/\s+/g, '').length;
}

export function countState(n: number): CountState {
  if (n >= wechatCharLimit) return 'over';
  if (n >= warnCharCount) return 'warn';
  return 'normal';
}

export function readingMinutes(n: number): number {
  return Math.max(1, Math.round(n / charsPerMinute));
}
