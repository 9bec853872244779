// A paragraph of tens of thousands of lines (a log or a table of values pasted into a draft) is
// one block of the article: every key typed in it would have the preview sanitise and build all of
// it again, seconds of work. The preview keeps such a paragraph as one paragraph element and its
// content as consecutive runs of that element's child nodes: a key then rebuilds the run it falls
// in, and the paragraph breaks its lines exactly as it does built whole. The runs end at blanks
// picked by the text after them, so that what an edit changes leaves the other cuts where they were.
import { FORMATTING_TAGS, isNameStart, markupEnd, readTag, tagName } from './htmlTags';

/** Paragraphs at least this long (characters of HTML) are shown in runs. */
export const LONG_PARAGRAPH_CHARS = 64_000;
/** Characters of a run at least, and at most (then it ends at the next blank). */
const PART_MIN = 4000;
const PART_MAX = 32_000;
/** About one blank in this many, past the least, ends a run. */
const PART_SPREAD = 512;

/**
 * What a run's part starts with: the paragraph written with that run alone, whose child nodes go
 * into the paragraph element the part before it holds. The renderer never writes it (the Markdown
 * parser replaces every NUL of the draft), so no other piece starts so.
 */
export const PARAGRAPH_RUN = '\u0000';

/** Whether a chunk whose HTML is `html` is a run of the paragraph before it. */
export function isParagraphRun(html: string): boolean {
  return html.startsWith(PARAGRAPH_RUN);
}

/** The paragraph a run's HTML writes, its child nodes being the run. */
export function paragraphRunHtml(html: string): string {
  return html.slice(PARAGRAPH_RUN.length);
}

/** Inline elements a paragraph's text may hold; a run ends only where none of them is open. */
const INLINE = new Set(['a', 'b', 'code', 'del', 'em', 'i', 'mark', 's', 'small', 'span', 'strong', 'sub', 'sup', 'u']);
const VOID_INLINE = new Set(['br', 'img', 'wbr']);

/** Whether the text after a blank starts a run: a hash of it, so that it does wherever it moved. */
function startsPart(html: string, from: number): boolean {
  let h = 0;
  for (let i = from, end = Math.min(html.length, from + 16); i < end; i++) h = (Math.imul(h, 31) + html.charCodeAt(i)) | 0;
  return (h >>> 0) % PART_SPREAD === 0;
}

/**
 * Where the runs of the paragraph whose content runs from `from` to `close` may start: at blanks
 * where no inline element is open, following the open elements by name as the parser does. Null
 * when the content holds anything but text and inline elements, when the parser would rebuild
 * elements there (an end tag for an element open under another, an `a` inside an `a`), or when it
 * leaves open an element the parser opens again after it.
 */
function runStarts(piece: string, from: number, close: number): number[] | null {
  const starts: number[] = [];
  const open: string[] = [];
  let last = from;
  let i = from;
  while (i < close) {
    const c = piece.charCodeAt(i);
    if (c === 0x3c) {
      const next = piece[i + 1] ?? '';
      if (isNameStart(next) || (next === '/' && isNameStart(piece[i + 2] ?? ''))) {
        const name = tagName(piece, i);
        if (next === '/') {
          if (!INLINE.has(name)) return null;
          const at = open.lastIndexOf(name);
          // An end tag for no open element is ignored, as the parser ignores it.
          if (at >= 0 && at !== open.length - 1) return null;
          if (at >= 0) open.pop();
        } else if (INLINE.has(name)) {
          if (name === 'a' && open.includes('a')) return null;
          open.push(name);
        } else if (!VOID_INLINE.has(name)) return null;
        i = readTag(piece, i).end;
        continue;
      }
      // A comment is passed over; other markup is not cut through.
      if (piece.startsWith('<!--', i)) {
        i = markupEnd(piece, i);
        if (i < 0) return null;
        continue;
      }
      if (markupEnd(piece, i) >= 0) return null;
    } else if ((c === 0x20 || c === 0x0a) && open.length === 0 && i - last >= PART_MIN) {
      // A run ends with a blank, where the text may wrap anyway; the next starts after it.
      if (i - last >= PART_MAX || startsPart(piece, i + 1)) {
        starts.push(i + 1);
        last = i + 1;
      }
    }
    i += 1;
  }
  // A formatting element left open at the paragraph's end is opened again after it by the parser:
  // what follows then depends on it, and the paragraph is not cut.
  return open.some((name) => FORMATTING_TAGS.has(name)) ? null : starts;
}

/**
 * The parts the preview shows the top-level piece `piece` in, when it is a long paragraph of
 * text, links and inline formatting; null when it is not. In order: the text before the
 * paragraph (when there is any), the paragraph element empty, each run (see PARAGRAPH_RUN) and
 * the text after it (when there is any).
 */
export function paragraphParts(piece: string): string[] | null {
  if (piece.length < LONG_PARAGRAPH_CHARS) return null;
  // A piece may start with text: the blank after a title taken off, or the article's own first words.
  const at = piece.indexOf('<');
  if (at < 0 || !/^<p[\s>]/i.test(piece.slice(at, at + 3))) return null;
  const open = readTag(piece, at);
  const close = piece.lastIndexOf('</p>');
  if (close < open.end || piece.indexOf('<', close + 4) >= 0) return null;
  const starts = runStarts(piece, open.end, close);
  if (!starts || starts.length === 0) return null;
  const startTag = piece.slice(at, open.end);
  const bounds = [open.end, ...starts, close];
  const parts: string[] = [];
  if (at > 0) parts.push(piece.slice(0, at));
  parts.push(startTag + '</p>');
  for (let k = 0; k + 1 < bounds.length; k++)
    parts.push(PARAGRAPH_RUN + startTag + piece.slice(bounds[k], bounds[k + 1]) + '</p>');
  if (close + 4 < piece.length) parts.push(piece.slice(close + 4));
  return parts;
}
