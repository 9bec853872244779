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
