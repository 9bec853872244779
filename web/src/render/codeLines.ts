// Which lines of a draft are code, as markdown-it itself reads them: fenced blocks (their fence
// lines included) and indented blocks, inside lists and quotes too. The text passes ask this
// instead of guessing from the look of a line, so a "```" inside a "````" or "~~~" block, or an
// indented block, cannot turn code back into prose.

import type { Token } from 'markdown-it';
import { articleMarkdown } from './markdown';

export interface CodeLines {
  /** 1 for each line that belongs to a code block. */
  mask: Uint8Array;
  /**
   * The marker that would close a fence left open at the end of the text (top level only: one
   * inside a list or quote is closed by the blank line and unindented text appended after it);
   * null when the text does not end inside one.
   */
  openFence: string | null;
}

// Without one of these nothing in the text can be a code block.
const MAY_HOLD_CODE = /```|~~~|\t| {4}/;

function isClosingFence(line: string, marker: string): boolean {
  const m = /^ {0,3}(`+|~+)[ \t]*$/.exec(line);
  return !!m && m[1][0] === marker[0] && m[1].length >= marker.length;
}

/** The code lines of `text`, whose lines are split on "\n"; null when it holds no code block. */
export function codeLines(text: string, lines: readonly string[]): CodeLines | null {
  if (!MAY_HOLD_CODE.test(text)) return null;
  const tokens: Token[] = [];
  articleMarkdown.block.parse(text, articleMarkdown, {}, tokens);
  const mask = new Uint8Array(lines.length);
  // markdown-it does not count the empty rest after a final line break as a line.
  const lineCount = text.endsWith('\n') ? lines.length - 1 : lines.length;
  let openFence: string | null = null;
  let any = false;
  for (const t of tokens) {
    if ((t.type !== 'fence' && t.type !== 'code_block') || !t.map) continue;
    any = true;
    const [start, end] = t.map;
    mask.fill(1, start, Math.min(end, lines.length));
    if (
      t.type === 'fence' &&
      t.level === 0 &&
      end >= lineCount &&
      (end - 1 === start || !isClosingFence(lines[end - 1], t.markup))
    ) {
      openFence = t.markup;
    }
  }
  return any ? { mask, openFence } : null;
}
