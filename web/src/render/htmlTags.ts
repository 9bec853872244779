// Where a tag of rendered HTML ends, read as the browser's HTML tokenizer reads it. The article
// holds the draft's own raw HTML, so a plain scan for quotes and ">" is not enough: a quote counts
// only where an attribute value starts, an unquoted value runs to white space or ">", and comments
// and bogus comments have rules of their own.

/** A tag read from its "<": the index just past its ">" (the text's end when it has none). */
export interface TagRead {
  end: number;
  /** The tag ends "/>" outside any attribute value (honoured on foreign elements only). */
  selfClosing: boolean;
}

// The tokenizer's white space; a CR never reaches it (the input's line ends are LF by then).
function isSpace(c: string): boolean {
  return c === ' ' || c === '\n' || c === '\t' || c === '\f' || c === '\r';
}

/**
 * The start or end tag whose "<" stands at `i` (a name follows it, or "/" and a name): its name,
 * then its attributes, each a name, optionally "=" and a value in double quotes, in single quotes
 * or unquoted.
 */
export function readTag(html: string, i: number): TagRead {
  const n = html.length;
  let j = html[i + 1] === '/' ? i + 2 : i + 1;
  while (j < n && !isSpace(html[j]) && html[j] !== '/' && html[j] !== '>') j++;
  let slash = false;
  for (;;) {
    // Between attributes: white space and stray "/" (a "/" right before ">" closes the tag itself).
    while (j < n && (isSpace(html[j]) || html[j] === '/')) slash = html[j++] === '/';
    if (j >= n) return { end: n, selfClosing: false };
    if (html[j] === '>') return { end: j + 1, selfClosing: slash };
    slash = false;
    // A name: its first character whatever it is ("=" and quotes too), then up to a separator.
    j++;
    while (j < n && !isSpace(html[j]) && html[j] !== '/' && html[j] !== '>' && html[j] !== '=') j++;
    while (j < n && isSpace(html[j])) j++;
    if (html[j] !== '=') continue;
    j++;
    while (j < n && isSpace(html[j])) j++;
    const q = html[j];
    if (q === '"' || q === "'") {
      const close = html.indexOf(q, j + 1);
      if (close < 0) return { end: n, selfClosing: false };
      j = close + 1;
    } else {
      // Unquoted: quotes, "=", "<" and "/" are part of the value.
      while (j < n && !isSpace(html[j]) && html[j] !== '>') j++;
    }
  }
}

/** The index just past the comment whose "<!--" stands at `i`: "-->", "--!>", or "<!-->" and "<!--->" at once. */
export function commentEnd(html: string, i: number): number {
  if (html[i + 4] === '>') return i + 5;
  if (html.startsWith('->', i + 4)) return i + 6;
  // The first "--" that a ">" or "!>" follows: each search stops there, not at the text's end.
  for (let j = html.indexOf('--', i + 4); j >= 0; j = html.indexOf('--', j + 1)) {
    if (html[j + 2] === '>') return j + 3;
    if (html[j + 2] === '!' && html[j + 3] === '>') return j + 4;
  }
  return html.length;
}

/**
 * The index just past what a "<" at `i` opens, when it opens anything: a tag, a comment, a bogus
 * comment ("<!…>", "<?…>", "</" and no name, up to the first ">"), or "</>", which is dropped.
 * -1 when the "<" is text.
 */
export function markupEnd(html: string, i: number): number {
  const next = html[i + 1];
  if (next === undefined) return -1;
  if (isNameStart(next)) return readTag(html, i).end;
  if (next === '/') {
    if (isNameStart(html[i + 2] ?? '')) return readTag(html, i).end;
    if (html[i + 2] === '>') return i + 3;
    return i + 2 < html.length ? bogusEnd(html, i + 2) : -1;
  }
  if (next === '!') return html.startsWith('<!--', i) ? commentEnd(html, i) : bogusEnd(html, i + 2);
  if (next === '?') return bogusEnd(html, i + 1);
  return -1;
}

function bogusEnd(html: string, from: number): number {
  const gt = html.indexOf('>', from);
  return gt < 0 ? html.length : gt + 1;
}

export function isNameStart(c: string): boolean {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/** Elements the parser reopens in the text after a block that closed them. */
export const FORMATTING_TAGS = new Set([
  'a',
  'b',
  'big',
  'code',
  'em',
  'font',
  'i',
  'nobr',
  's',
  'small',
  'strike',
  'strong',
  'tt',
  'u',
]);

/** Elements that have no end tag and no content. */
export const VOID_TAGS = new Set([
  'area',
  'base',
  'br',
  'col',
  'embed',
  'hr',
  'img',
  'input',
  'link',
  'meta',
  'param',
  'source',
  'track',
  'wbr',
]);

/**
 * Elements whose content is text up to their own end tag, in HTML content. Not "noscript": the
 * sanitiser's document runs no scripts, and there its content is markup.
 */
export const RAW_TEXT_TAGS = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes']);

/** Raw-text elements the sanitiser drops with their text. */
export const DROPPED_WITH_TEXT = new Set(['script', 'style']);

const TAG_NAME = /^[A-Za-z][^\s/>]*/;

/** The lower-cased name of the start or end tag whose "<" stands at `i`. */
export function tagName(html: string, i: number): string {
  const from = html[i + 1] === '/' ? i + 2 : i + 1;
  return (TAG_NAME.exec(html.slice(from, from + 40))?.[0] ?? '').toLowerCase();
}

/**
 * Where the text of a raw-text element ends: past the end tag that closes the element whose start
 * tag is `name` and ends at `from` (the text's end when nothing closes it). `lower` gives the HTML
 * in lower case, made once for a whole walk.
 */
export function rawTextEnd(html: string, name: string, from: number, lower: () => string): number {
  const close = rawTextClose(lower(), name, from);
  return close < 0 ? html.length : readTag(html, close).end;
}

/**
 * The index of the end tag that closes raw text (script, style, textarea, title and the like)
 * opened by `name`, searched from `from` in `lower` (the HTML in lower case): "</" and the name
 * followed by white space, "/" or ">". -1 when there is none.
 */
export function rawTextClose(lower: string, name: string, from: number): number {
  if (name === 'script') return scriptClose(lower, from);
  const tag = '</' + name;
  for (let at = lower.indexOf(tag, from); at >= 0; at = lower.indexOf(tag, at + 1))
    if (endsName(lower, at + tag.length)) return at;
  return -1;
}

/** Whether a tag name read up to `at` ends there: white space, "/" or ">" follows. */
function endsName(lower: string, at: number): boolean {
  const c = lower[at];
  return c !== undefined && (isSpace(c) || c === '/' || c === '>');
}

/**
 * The end tag that closes a script's text, as the tokenizer's script states find it: after "<!--"
 * the text is escaped, and a "<script" there makes it double-escaped, where "</script" only
 * leaves the double escape; "-->" ends either escape.
 */
function scriptClose(lower: string, from: number): number {
  const n = lower.length;
  /** 0: plain script text, 1: escaped, 2: double-escaped. */
  let state = 0;
  let i = from;
  while (i < n) {
    if (state === 0) {
      const lt = lower.indexOf('<', i);
      if (lt < 0) return -1;
      if (lower.startsWith('</script', lt) && endsName(lower, lt + 8)) return lt;
      if (lower.startsWith('<!--', lt)) {
        state = 1;
        // Its own dashes count towards a "-->" right after it ("<!-->" ends the escape at once).
        i = lt + 2;
      } else i = lt + 1;
      continue;
    }
    const c = lower[i];
    if (c === '-' && lower.startsWith('-->', i)) {
      state = 0;
      i += 3;
    } else if (c === '<' && lower.startsWith('</script', i) && endsName(lower, i + 8)) {
      if (state === 1) return i;
      state = 1;
      i += 8;
    } else if (c === '<' && state === 1 && lower.startsWith('<script', i) && endsName(lower, i + 7)) {
      state = 2;
      i += 7;
    } else i++;
  }
  return -1;
}
