// The Markdown grammar reads a paragraph's inline syntax in one step once the paragraph has ended,
// and an edit reads the paragraph it falls in again whole. A paragraph of tens of thousands of
// lines (a log or a table of values pasted into a plain-text draft) then holds the editor for a
// second or more on every key. For the editor's syntax tree alone, such a paragraph is cut into
// runs: the grammar reads a block at a time, so an edit makes it read again a run at a time, in
// the editor's own slices. A run ends before a line picked by its own text, once the run has
// RUN_MIN_LINES lines, and at the latest after PARAGRAPH_LINES lines or PARAGRAPH_CHARS
// characters. Cutting by the text rather than by the count keeps the cuts where they were when
// lines are added or removed above them, so the runs after an edit are taken over from the last
// tree instead of all read again. Inline syntax spanning a cut (an emphasis opened a couple of
// hundred lines before it closes) is shown as two pieces there; the preview renders the draft's
// own paragraphs.
import type { BlockContext, LeafBlock, Line, MarkdownConfig } from '@lezer/markdown';

export const PARAGRAPH_LINES = 200;
export const PARAGRAPH_CHARS = 32_000;
const RUN_MIN_LINES = 50;
/** About one line in this many, past the least, starts a run. */
const RUN_SPREAD = 64;

/** Whether a line starts a run: a hash of its text, so that it does wherever it moved. */
function startsRun(text: string): boolean {
  let h = 0;
  for (let i = 0, end = Math.min(text.length, 64); i < end; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return (h >>> 0) % RUN_SPREAD === 0;
}

/** Lines of each paragraph under way after its first. */
const linesOf = new WeakMap<LeafBlock, number>();

function endsLongParagraph(_cx: BlockContext, line: Line, leaf: LeafBlock): boolean {
  const lines = (linesOf.get(leaf) ?? 1) + 1;
  linesOf.set(leaf, lines);
  if (lines > PARAGRAPH_LINES || leaf.content.length >= PARAGRAPH_CHARS) return true;
  return lines > RUN_MIN_LINES && startsRun(line.text);
}

export const paragraphCap: MarkdownConfig = {
  parseBlock: [{ name: 'LongParagraphCut', endLeaf: endsLongParagraph }],
};
