import type { CssMap } from './theme';

// Style maps are plain objects: CSS property names are never integer-like, so insertion order is
// kept, and assigning an existing property replaces it in its first position — exactly what the
// recipes rely on when an `extra` entry overrides a declaration they already wrote.

/** Serialises an ordered style map as an inline style attribute value: "a:b;c:d". */
export function styleString(style: CssMap): string {
  let out = '';
  for (const prop in style) {
    if (out) out += ';';
    out += prop + ':' + style[prop];
  }
  return out;
}

/** `style` with the entries of `extra` laid over it (overriding in place, appending new ones). */
export function withExtra(style: CssMap, extra: CssMap | undefined): CssMap {
  if (extra) for (const prop in extra) style[prop] = extra[prop];
  return style;
}

const LEADING_NUMBER = /^\s*(-?\d+(?:\.\d+)?|-?\.\d+)/;

/**
 * The number at the start of `value` times `factor`, rounded to two decimals, as "Npx". Used for
 * sizes derived from the body size (pull quotes, quote marks, glyph rules); a value that does not
 * begin with a number comes back unchanged.
 */
export function scaledPx(value: string, factor: number): string {
  const m = LEADING_NUMBER.exec(value);
  if (!m) return value;
  return String(Math.round(Number(m[1]) * factor * 100) / 100) + 'px';
}
