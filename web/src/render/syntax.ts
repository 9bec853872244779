// Small scanners over Markdown link syntax shared by the text passes, the image rules and the
// image-reference helpers.

/**
 * The ")" that closes the "(" at `open`, counting nested parentheses; a line break ends the search.
 * Returns the index of the closing ")", or -1.
 */
export function findClosingParen(text: string, open: number): number {
  let depth = 1;
  for (let i = open + 1; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x0a) return -1;
    if (c === 0x28) depth++;
    else if (c === 0x29 && --depth === 0) return i;
  }
  return -1;
}

const TRAILING_TITLE = /^([\s\S]*?)\s+(?:"([^"]*)"|'([^']*)')$/;

/** Splits the text between a link's parentheses into destination and title. */
export function splitDestAndTitle(text: string): { dest: string; title: string } {
  const t = text.trim();
  const m = TRAILING_TITLE.exec(t);
  if (m) return { dest: m[1].trim(), title: m[2] ?? m[3] ?? '' };
  return { dest: t, title: '' };
}

/** Percent-decodes `text`; the text itself when it is not valid percent-encoding. */
export function percentDecode(text: string): string {
  if (text.indexOf('%') < 0) return text;
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The part of `text` after its last "/" or "\". */
export function lastSegment(text: string): string {
  const i = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  return i < 0 ? text : text.slice(i + 1);
}
