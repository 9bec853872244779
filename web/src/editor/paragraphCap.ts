// The Markdown grammar reads a paragraph's inline syntax in one step once the paragraph has ended,
// and an edit reads the paragraph it falls in again whole. A paragraph of tens of thousands of
// lines (a log or a table of values pasted into a plain-text draft) then holds the editor for a
// second or more on every key. For the editor's syntax tree alone, such a paragraph is cut into
// runs: the grammar reads a block at a time, so an edit makes it read again a run at a time, in
// the editor's own slices. A run ends before a line picked by its own text, once the run has
// RUN_MIN_LINES lines, and at the latest at the first line that may start a run after
// PARAGRAPH_LINES lines or PARAGRAPH_CHARS characters. Cutting by the text rather than by the count
// keeps the cuts where they were when lines are added or removed above them, so the runs after an
// edit are taken over from the last tree instead of all read again. Inline syntax spanning a cut
// (an emphasis opened a couple of hundred lines before it closes) is shown as two pieces there;
// the preview renders the draft's own paragraphs.
//
// Only a plain paragraph is cut, where a cut changes nothing but the inline syntax across it: one
// in no quote or list (whose lines may continue it lazily, outside the quote's markup), that is not
// a table or a link reference, and that does not end as a heading, underlined by the line after it.
// The run after a cut starts with a line that starts a plain paragraph wherever it stands: a
// letter, a digit that opens no list item, or a bracket that opens no link reference.
import type { Input, PartialParse } from '@lezer/common';
import type { BlockContext, LeafBlock, Line, MarkdownConfig } from '@lezer/markdown';

export const PARAGRAPH_LINES = 4000;
export const PARAGRAPH_CHARS = 200_000;
/** Paragraphs under this many lines are never cut: they read in a few tens of milliseconds. */
const RUN_MIN_LINES = 2000;
/** About one line in this many, past the least, starts a run. */
const RUN_SPREAD = 64;

/** Whether a line starts a run: a hash of its text, so that it does wherever it moved. */
function startsRun(text: string): boolean {
  let h = 0;
  for (let i = 0, end = Math.min(text.length, 64); i < end; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return (h >>> 0) % RUN_SPREAD === 0;
}

/** A line that starts a plain paragraph wherever it stands, and that no block may begin with. */
const plainStart = /^ {0,3}(?:\p{L}|\d(?!\d{0,8}[.)](?:[ \t]|$))|\[(?:[^\\[\]]|\\.)*\](?!:))/u;
/** A first line that a link reference definition may begin with. */
const referenceStart = /^\[(?![^\\[\]]*(?:\\.[^\\[\]]*)*\](?!:))/;
/** A second line that may make the paragraph a table's head. */
const tableRule = /^[ \t|:-]*-[ \t|:-]*$/;
/** A heading's underline, which makes the paragraph above it a heading. */
const underline = /^ {0,3}(?:=+|-+)[ \t]*$/;
/**
 * Lines that end a paragraph for certain: a blank line, a heading, a quote, a fence, a rule and a
 * list item that may interrupt one. A line missing here only makes the look ahead go on.
 */
const paragraphEnd =
  /^(?:[ \t]*$| {0,3}(?:#{1,6}(?:[ \t]|$)|>|~{3,}|`{3,}(?!.*`)|(?:\*[ \t]*){3,}$|(?:_[ \t]*){3,}$|(?:-[ \t]*){3,}$|[-+*][ \t]+\S|1[.)][ \t]+\S))/;

/** Lines of each paragraph under way after its first. */
const linesOf = new WeakMap<LeafBlock, number>();

/** What a parse looks ahead in: its text, and the last paragraph it looked through. */
interface Ahead {
  input: Input;
  from: number;
  to: number;
  heading: boolean;
}
const aheadOf = new WeakMap<PartialParse, Ahead>();

/** Reads the lines of a text one after another, a window of it at a time. */
function lineReader(input: Input) {
  let window = '';
  let start = 0;
  /** The text of the line at `from`, without its line break. */
  return (from: number): string => {
    for (let size = 1 << 16; ; size *= 2) {
      const nl = from >= start ? window.indexOf('\n', from - start) : -1;
      if (nl >= 0) return window.slice(from - start, nl);
      if (from >= start && start + window.length >= input.length) return window.slice(from - start);
      window = input.read(from, Math.min(input.length, from + size));
      start = from;
    }
  };
}

/**
 * Whether the paragraph going on at the current line ends as a heading, looked up once a paragraph
 * and a parse: the parse's text is read from the line to the paragraph's end. A parse whose text
 * is out of reach counts as one.
 */
function endsAsHeading(cx: BlockContext): boolean {
  const ahead = aheadOf.get(cx);
  if (!ahead) return true;
  const at = cx.lineStart;
  if (at < ahead.from || at >= ahead.to) {
    let heading = false;
    const lineAt = lineReader(ahead.input);
    let pos = at + lineAt(at).length + 1;
    while (pos <= ahead.input.length) {
      const text = lineAt(pos);
      if ((heading = underline.test(text)) || paragraphEnd.test(text)) break;
      pos += text.length + 1;
    }
    Object.assign(ahead, { from: at, to: pos, heading });
  }
  return ahead.heading;
}

/** Whether a paragraph under way stands where a cut may go, and is no table or link reference. */
const cuttable = new WeakMap<LeafBlock, boolean>();

function mayCut(cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
  let known = cuttable.get(leaf);
  if (known === undefined) {
    const nl = leaf.content.indexOf('\n');
    const head = nl < 0 ? leaf.content : leaf.content.slice(0, nl);
    const end = nl < 0 ? -1 : leaf.content.indexOf('\n', nl + 1);
    const second = nl < 0 ? line.text : leaf.content.slice(nl + 1, end < 0 ? undefined : end);
    known = cx.parentType().name === 'Document' && !referenceStart.test(head) && !(head.includes('|') && tableRule.test(second));
    cuttable.set(leaf, known);
  }
  return known && !endsAsHeading(cx);
}

function endsLongParagraph(cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
  const lines = (linesOf.get(leaf) ?? 1) + 1;
  linesOf.set(leaf, lines);
  if (lines <= RUN_MIN_LINES && leaf.content.length < PARAGRAPH_CHARS) return false;
  const due = lines > PARAGRAPH_LINES || leaf.content.length >= PARAGRAPH_CHARS || startsRun(line.text);
  return due && plainStart.test(line.text) && mayCut(cx, line, leaf);
}

export const paragraphCap: MarkdownConfig = {
  parseBlock: [{ name: 'LongParagraphCut', endLeaf: endsLongParagraph }],
  // The parse's text, for the look ahead to a heading's underline. The parse handed here is the one
  // the block parsers are handed only when no wrapper comes before this one: a grammar that wraps
  // its parse (embedded languages) takes this extension in a configuration step of its own before
  // its wrapper's. Otherwise nothing is cut.
  wrap: (inner, input, _fragments, ranges) => {
    if (ranges.length === 1) aheadOf.set(inner, { input, from: 0, to: 0, heading: false });
    return inner;
  },
};
