// The article cut into its top-level pieces, each with line marks relative to its first one, so
// that a piece reads the same wherever it moved. Plain string work: the render worker does it for
// long drafts and hands the pieces over with the article.
import {
  DROPPED_WITH_TEXT,
  isNameStart,
  markupEnd,
  RAW_TEXT_TAGS,
  rawTextClose,
  rawTextEnd,
  readTag,
  tagName,
  VOID_TAGS,
} from './htmlTags';
import { paragraphParts } from './longParagraph';
import { atTop, opensPlainly, parserStackOf, takeEnd, takeStart, takeText, type ParserStack } from './parserStack';
import { articleTitle, stripArticleTitle } from './title';
import { parseToTop } from './topLevelParse';

/** One top-level piece of the article: its HTML with line marks made relative to `base`. */
export interface ArticleChunk {
  /**
   * The piece's HTML, each line mark the renderer writes made relative: its value less `base`,
   * behind RELATIVE_LINE. Equal keys draw the same.
   */
  key: string;
  /** The first data-line value of the piece (0 when it has none). */
  base: number;
}

/**
 * The article's top-level pieces, in order: each is one element that closes back to the top level
 * with the text after it (so a piece reads the same wherever it stands). HTML that never returns
 * to the top level (an unclosed element in the draft's own HTML) stays one piece to its end.
 *
 * The open elements are followed as a stack: an end tag closes the element on top, and an end tag
 * for no open element is ignored, as the parser ignores it. Where the tags stop nesting so (the
 * draft's own HTML closed an element the renderer opened, or left one open that the parser closes
 * or reopens of itself), the parser's own state is followed from there (parserStack) until it is
 * back at the top level, and the cutting goes on after it. Tables and the like, whose rules
 * parserStack does not follow, are followed by the plain stack as far as they nest. Where neither
 * knows the parser's state (a tangle there, foreign content, a select, the body's own tags), the
 * piece under way is parsed by the standard's rules (topLevelParse) up to where the parser is back
 * at the top, and the cutting goes on from there.
 */
export function splitTopLevel(html: string): string[] {
  return cutTopLevel(html).pieces;
}

/**
 * Start tags after which the plain stack says nothing of the parser's state, even where the tags
 * nest: foreign content and a select read their text otherwise (a "<style>" holds markup there),
 * and the body's own tags switch the parser's mode.
 */
const PARSED_BY_THE_RULES = new Set(['svg', 'math', 'select', 'image', 'body', 'html', 'head', 'frameset', 'frame']);

/**
 * The pieces of `splitTopLevel`, and whether the last one is a script or style element whose text
 * runs to the article's end (a "<script>" the draft wrote in a sentence, never closed): the
 * preview need not read it to know it shows nothing.
 */
function cutTopLevel(html: string): { pieces: string[]; droppedTail: boolean } {
  const pieces: string[] = [];
  const open: string[] = [];
  let start = 0;
  let i = 0;
  let lower: string | undefined;
  const lowered = () => (lower ??= html.toLowerCase());
  /** An element has just closed at the top level: the next tag there starts a new piece. */
  let closed = false;
  /** The parser's own state, followed since the tags stopped nesting plainly; null while they nest. */
  let parser: ParserStack | null = null;
  /** Since the last piece, an element was opened in a way not followed: `open` may not be the parser's stack. */
  let unsure = false;
  /** While the parser is followed: the plain stack stopped nesting as well. */
  let tangled = false;
  /** Where the text since the last tag starts. */
  let text = 0;
  /** The parser's state is followed no more: the plain stack goes on where it still nests. */
  const lose = () => {
    parser = null;
    unsure = true;
    return !tangled;
  };
  /** Where the last piece starts when it is a script or style the sanitiser drops, found by the parse; or -1. */
  let dropped = -1;
  /** The last piece, from `at`, is a script or style the sanitiser drops. */
  const dropTail = (at: number) => {
    if (at > start) pieces.push(html.slice(start, at));
    pieces.push(html.slice(at));
    return { pieces, droppedTail: true };
  };
  /**
   * The piece under way parsed by the standard's rules past the markup at `past`: cut wherever the
   * parser is back at the top. False when it is not after `past` (the rest is one piece).
   */
  const parseOn = (past: number): boolean => {
    const parse = parseToTop(html, start, past, lowered);
    for (const cut of parse.cuts) {
      pieces.push(html.slice(start, cut));
      start = cut;
    }
    dropped = parse.droppedFrom;
    if (dropped >= 0 || start <= past) return false;
    i = text = start;
    open.length = 0;
    parser = null;
    closed = unsure = tangled = false;
    return true;
  };
  while (i < html.length) {
    const lt = html.indexOf('<', i);
    if (lt < 0) break;
    const next = html[lt + 1] ?? '';
    const tag = isNameStart(next) ? readTag(html, lt) : null;
    const end = tag ? tag.end : markupEnd(html, lt);
    // A "<" that opens nothing is text.
    if (end < 0) {
      i = lt + 1;
      continue;
    }
    if (parser && lt > text) takeText(parser);
    if (closed && open.length === 0) {
      pieces.push(html.slice(start, lt));
      start = lt;
      closed = unsure = false;
    }
    i = end;
    if (next === '/' && isNameStart(html[lt + 2] ?? '')) {
      const name = tagName(html, lt);
      const at = open.lastIndexOf(name);
      if (at >= 0 && at === open.length - 1) open.length = at;
      else if (at >= 0) {
        if (unsure) {
          if (parseOn(lt)) continue;
          break;
        }
        if (!parser) parser = parserStackOf(open);
        tangled = true;
      }
      if (PARSED_BY_THE_RULES.has(name) || (parser && !takeEnd(parser, name) && !lose())) {
        if (parseOn(lt)) continue;
        break;
      }
      if (!parser && open.length === 0 && at >= 0) closed = true;
    } else if (tag) {
      const name = tagName(html, lt);
      if (PARSED_BY_THE_RULES.has(name)) {
        if (parseOn(lt)) continue;
        break;
      }
      if (!parser && !unsure && !opensPlainly(open, name)) parser = parserStackOf(open);
      if (parser && !takeStart(parser, name) && !lose()) {
        if (parseOn(lt)) continue;
        break;
      }
      if (name === 'plaintext') {
        // Everything after it is its text.
        i = html.length;
      } else if (RAW_TEXT_TAGS.has(name)) {
        // No foreign content or select is open here: the tag opens raw text.
        if (DROPPED_WITH_TEXT.has(name) && rawTextClose(lowered(), name, i) < 0) {
          // The rest is its text: what came before it in the piece under way parses the same
          // without it, and it parses to an element of its own that the sanitiser drops.
          return dropTail(lt);
        }
        i = rawTextEnd(html, name, i, lowered);
        if (open.length === 0 && !parser) closed = true;
      } else if (VOID_TAGS.has(name)) {
        // "/>" is honoured on foreign elements only, and none is open here.
        if (open.length === 0 && !parser) closed = true;
      } else {
        open.push(name);
      }
    }
    text = i;
    if (parser && atTop(parser)) {
      // Back at the top level, with nothing to reopen: the plain stack starts again from there.
      parser = null;
      open.length = 0;
      closed = true;
      unsure = tangled = false;
    }
  }
  if (dropped >= 0) return dropTail(dropped);
  if (start < html.length) pieces.push(html.slice(start));
  return { pieces, droppedTail: false };
}

/** A line mark as the renderer writes it. */
const LINE_MARK = / data-line="(0|[1-9]\d*)"/g;
/**
 * What a relative line mark's value starts with in a key. A mark the draft's own HTML wrote in any
 * other way (single quotes, a leading zero, not a number) is not one, and is shown as written.
 */
export const RELATIVE_LINE = '\uE000';

/**
 * Whether a key is its piece as written, every mark in it the draft's own: a piece that holds
 * RELATIVE_LINE itself is kept so, the character put before it (where no other key has it).
 */
export function keptAsWritten(key: string): boolean {
  return key.startsWith(RELATIVE_LINE) || key.startsWith(DROPPED_TO_END);
}

/**
 * What the key of the article's last piece starts with when that piece is a script or style
 * element whose text runs to the article's end: the preview shows nothing of it, and builds
 * nothing of it however it changes. It is kept as written.
 */
export const DROPPED_TO_END = '\uE001';

/** Whether the preview shows nothing of the chunk whose key this is (see DROPPED_TO_END). */
export function showsNothing(key: string): boolean {
  return key.startsWith(DROPPED_TO_END);
}

/** The HTML a chunk's key draws, its relative marks still to be written for its base. */
export function chunkHtml(key: string): string {
  return keptAsWritten(key) ? key.slice(1) : key;
}

/**
 * The article as chunks whose keys do not change when lines above them were added or removed; a
 * long paragraph is shown in parts (longParagraph).
 */
export function articleChunks(html: string): ArticleChunk[] {
  const cut = cutTopLevel(html);
  const dropped = cut.droppedTail ? cut.pieces.pop()! : null;
  const pieces = cut.pieces.flatMap((piece) => paragraphParts(piece) ?? [piece]);
  const chunks = pieces.map((piece) => {
    if (piece.includes(RELATIVE_LINE) || showsNothing(piece)) return { key: RELATIVE_LINE + piece, base: 0 };
    LINE_MARK.lastIndex = 0;
    const first = LINE_MARK.exec(piece);
    if (!first) return { key: piece, base: 0 };
    const base = Number(first[1]);
    return { key: piece.replace(LINE_MARK, (_m, n: string) => ` data-line="${RELATIVE_LINE}${Number(n) - base}"`), base };
  });
  if (dropped !== null) chunks.push({ key: DROPPED_TO_END + dropped, base: 0 });
  return chunks;
}

/** What the preview shows of an article: the title it draws itself, and the pieces of the rest. */
export interface ArticleSplit {
  title: string;
  chunks: ArticleChunk[];
}

/** The title of the article `body` and the pieces of the article without it. */
export function splitArticle(body: string): ArticleSplit {
  const title = articleTitle(body);
  // The head shows the title, so the article drops its first heading.
  return { title, chunks: articleChunks(title ? stripArticleTitle(body) : body) };
}
