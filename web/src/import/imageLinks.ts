// Walking the image links of a Markdown text: "![alt](dest rest)", embeds "![[...]]" left alone.

export interface LinkDestination {
  dest: string;
  rest: string;
}

/** The destination of a link and what follows it (a title), angle brackets taken off. */
export function splitLinkDestination(text: string): LinkDestination {
  const t = text.trim();
  if (t.startsWith('<')) {
    const close = t.indexOf('>', 1);
    if (close > 0) return { dest: t.slice(1, close), rest: t.slice(close + 1).trim() };
  }
  const space = t.search(/\s/);
  if (space < 0) return { dest: t, rest: '' };
  return { dest: t.slice(0, space), rest: t.slice(space + 1).trim() };
}

/** Index of the ")" that closes the "(" at open, or -1 when a line ends or the text does first. */
function closingParen(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '\n') return -1;
    if (c === '(') depth++;
    else if (c === ')' && --depth === 0) return i;
  }
  return -1;
}

/**
 * Copies the text, replacing each image destination for which map gives a text. A link map
 * leaves alone is copied exactly as it stands.
 */
export function rewriteImageLinks(markdown: string, map: (dest: string) => string | null): string {
  let out = '';
  let i = 0;
  for (;;) {
    const at = markdown.indexOf('![', i);
    if (at < 0) break;
    if (markdown[at + 2] === '[') {
      out += markdown.slice(i, at + 2);
      i = at + 2;
      continue;
    }
    const close = markdown.indexOf(']', at + 2);
    if (close < 0) break;
    const end = markdown[close + 1] === '(' ? closingParen(markdown, close + 1) : -1;
    if (end < 0) {
      out += markdown.slice(i, close + 1);
      i = close + 1;
      continue;
    }
    const { dest, rest } = splitLinkDestination(markdown.slice(close + 2, end));
    const mapped = map(dest);
    out += mapped === null ? markdown.slice(i, end + 1) : markdown.slice(i, close + 2) + mapped + (rest ? ' ' + rest : '') + ')';
    i = end + 1;
  }
  return out + markdown.slice(i);
}

const REMOTE = /^https?:\/\//i;

/** Every remote image destination, each once, in order of first appearance. */
export function remoteImageUrls(markdown: string): string[] {
  const seen = new Set<string>();
  rewriteImageLinks(markdown, (dest) => {
    if (REMOTE.test(dest)) seen.add(dest);
    return null;
  });
  return [...seen];
}

/** Points every image whose destination is a key of map at its value. */
export function replaceImageUrls(markdown: string, map: ReadonlyMap<string, string>): string {
  return rewriteImageLinks(markdown, (dest) => map.get(dest) ?? null);
}
