// A reply cut into the Markdown blocks it is made of, and the blocks gathered into pieces of a
// few blocks each, so that a reply growing at its end re-renders only its last piece.

// A fence opens with three or more backticks or tildes, indented at most three blanks.
const FENCE = /^ {0,3}(`{3,}|~{3,})/;

function isBlank(line: string): boolean {
  return line.trim() === '';
}

/**
 * The text split at blank lines outside fenced code. A blank line followed by an indented line
 * does not split: the indented text continues the block above (a list item's second paragraph,
 * indented code). Joining the blocks with a blank line gives the text back, up to blank lines.
 */
export function markdownBlocks(text: string): string[] {
  const lines = text.split('\n');
  const blocks: string[] = [];
  let block: string[] = [];
  let fence: { char: string; length: number } | null = null;
  let blankRun = 0;
  const end = () => {
    if (block.length > 0) blocks.push(block.join('\n'));
    block = [];
  };
  for (const line of lines) {
    if (fence === null && isBlank(line)) {
      blankRun += 1;
      continue;
    }
    if (blankRun > 0) {
      if (/^[ \t]/.test(line)) block.push(...Array<string>(blankRun).fill(''));
      else end();
      blankRun = 0;
    }
    block.push(line);
    const mark = FENCE.exec(line)?.[1];
    if (mark === undefined) continue;
    if (fence === null) fence = { char: mark[0], length: mark.length };
    else if (mark[0] === fence.char && mark.length >= fence.length && line.trim() === mark) fence = null;
  }
  end();
  return blocks;
}

/**
 * The blocks gathered `size` at a time, each piece joined with a blank line. A piece, once full,
 * stays the same as the text grows after it.
 */
export function markdownPieces(text: string, size: number): string[] {
  const blocks = markdownBlocks(text);
  const pieces: string[] = [];
  for (let i = 0; i < blocks.length; i += size) pieces.push(blocks.slice(i, i + size).join('\n\n'));
  return pieces;
}
