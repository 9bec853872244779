// Safe readers for the tools' parsed JSON: every member may be missing or of any type.

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** An own member of an object; inherited names such as "constructor" never match. */
export function member(value: unknown, key: string): unknown {
  return isObject(value) && Object.prototype.hasOwnProperty.call(value, key) ? value[key] : undefined;
}

/** A member that is a text, else undefined. */
export function textMember(value: unknown, key: string): string | undefined {
  const v = member(value, key);
  return typeof v === 'string' ? v : undefined;
}

/** A member that is a non-empty text, else undefined. */
export function filledText(value: unknown, key: string): string | undefined {
  const v = textMember(value, key);
  return v ? v : undefined;
}

/** A value shown as text: texts as they are, numbers and booleans written out, anything else empty. */
export function shownText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

// Half of a surrogate pair without its other half.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The text with every lone surrogate replaced by U+FFFD, so it can be stored as UTF-8. */
export function wellFormed(text: string): string {
  return text.replace(LONE_SURROGATE, '\uFFFD');
}

/**
 * Parses one line of a tool's JSON output. An escape such as "\\ud800" gives a text that is not
 * valid Unicode; every text comes out well-formed, since the conversation keeps them.
 */
export function parseToolJson(line: string): unknown {
  return JSON.parse(line, (_key, value: unknown) => (typeof value === 'string' ? wellFormed(value) : value));
}
