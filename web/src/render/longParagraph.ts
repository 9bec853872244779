// A paragraph of tens of thousands of lines (a log or a table of values pasted into a draft) is
// one block of the article: every key typed in it would have the preview sanitise, build and lay
// out all of it again, seconds of work. The preview shows such a paragraph as consecutive parts
// instead, each a paragraph of its own with the same start tag, the margins between them taken
// off by the stylesheet: a key then rebuilds the part it falls in. The parts end at blanks picked
// by the text after them, so that what an edit changes leaves the other cuts where they were.
// Where a part ends the text wraps anew; that is all the preview shows differently.
import { isNameStart, markupEnd, readTag, tagName } from './htmlTags';

/** Paragraphs at least this long (characters of HTML) are shown in parts. */
export const LONG_PARAGRAPH_CHARS = 64_000;
/** Characters of a part at least, and at most (then it ends at the next blank). */
const PART_MIN = 4000;
const PART_MAX = 32_000;
/** About one blank in this many, past the least, ends a part. */
const PART_SPREAD = 512;

/** The attribute a part carries: "first", "mid" or "last". */
export const PART_ATTR = 'data-preview-part';

/** Inline elements a paragraph's text may hold where it is cut: the cut stays outside them. */
const INLINE = new Set(['a', 'b', 'code', 'del', 'em', 'i', 'mark', 's', 'small', 'span', 'strong', 'sub', 'sup', 'u']);
const VOID_INLINE = new Set(['br', 'img', 'wbr']);

/** Whether the text after a blank starts a part: a hash of it, so that it does wherever it moved. */
function startsPart(html: string, from: number): boolean {
  let h = 0;
  for (let i = from, end = Math.min(html.length, from + 16); i < end; i++) h = (Math.imul(h, 31) + html.charCodeAt(i)) | 0;
  return (h >>> 0) % PART_SPREAD === 0;
}

/**
 * The parts the preview shows the top-level piece `piece` in, when it is a long paragraph of
 * text, links and inline formatting; null when it is not.
 */
export function paragraphParts(piece: string): string[] | null {
  if (piece.length < LONG_PARAGRAPH_CHARS || !/^<p[\s>]/i.test(piece)) return null;
  const open = readTag(piece, 0);
  const close = piece.lastIndexOf('</p>');
  if (close < 0 || /\S/.test(piece.slice(close + 4))) return null;
  const cuts: number[] = [];
  let depth = 0;
  let last = open.end;
  let i = open.end;
  while (i < close) {
    const c = piece.charCodeAt(i);
    if (c === 0x3c) {
      const next = piece[i + 1] ?? '';
      if (isNameStart(next) || (next === '/' && isNameStart(piece[i + 2] ?? ''))) {
        const name = tagName(piece, i);
        if (next === '/') {
          if (!INLINE.has(name) || depth === 0) return null;
          depth -= 1;
        } else if (INLINE.has(name)) depth += 1;
        else if (!VOID_INLINE.has(name)) return null;
        i = readTag(piece, i).end;
        continue;
      }
      // A comment is passed over; other markup is not cut through.
      if (piece.startsWith('<!--', i)) {
        i = markupEnd(piece, i);
        continue;
      }
      if (markupEnd(piece, i) >= 0) return null;
    } else if ((c === 0x20 || c === 0x0a) && depth === 0 && i - last >= PART_MIN) {
      // A part ends with a blank, where the text wraps anyway; the next starts after it.
      if (i - last >= PART_MAX || startsPart(piece, i + 1)) {
        cuts.push(i + 1);
        last = i + 1;
      }
    }
    i += 1;
  }
  if (depth !== 0 || cuts.length === 0) return null;
  const rest = piece.slice(2, open.end);
  const starts = [open.end, ...cuts];
  return starts.map((from, k) => {
    const to = k + 1 < starts.length ? starts[k + 1] : close;
    const part = k === 0 ? 'first' : k === starts.length - 1 ? 'last' : 'mid';
    const tail = k === starts.length - 1 ? piece.slice(close) : '</p>';
    return `<p ${PART_ATTR}="${part}"` + rest + piece.slice(from, to) + tail;
  });
}
