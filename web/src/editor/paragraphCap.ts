// The Markdown grammar reads a paragraph's inline syntax in one step once the paragraph has ended,
// and an edit reads the paragraph it falls in again whole. A paragraph of tens of thousands of
// lines (a log or a table of values pasted into a plain-text draft) then holds the editor for a
// second or more on every key. For the editor's syntax tree alone, a paragraph ends after
// PARAGRAPH_LINES lines or PARAGRAPH_CHARS characters and the next line starts another. The
// grammar reads a block at a time, so what an edit makes it read again goes a run at a time, in
// the editor's own slices, and no key waits for the whole paragraph. Inline
// syntax spanning a cut (an emphasis opened a couple of hundred lines before it closes) is shown
// as two pieces there; the preview renders the draft's own paragraphs.
import type { BlockContext, LeafBlock, Line, MarkdownConfig } from '@lezer/markdown';

export const PARAGRAPH_LINES = 200;
export const PARAGRAPH_CHARS = 32_000;

/** Lines of each paragraph under way after its first. */
const linesOf = new WeakMap<LeafBlock, number>();

function endsLongParagraph(_cx: BlockContext, _line: Line, leaf: LeafBlock): boolean {
  const lines = (linesOf.get(leaf) ?? 1) + 1;
  linesOf.set(leaf, lines);
  return lines > PARAGRAPH_LINES || leaf.content.length >= PARAGRAPH_CHARS;
}

export const paragraphCap: MarkdownConfig = {
  parseBlock: [{ name: 'LongParagraphCut', endLeaf: endsLongParagraph }],
};
