// The opening of a long draft, cut where a block ends: rendered on its own it draws the first
// screens of the article as the whole text draws them, long before the whole text is rendered.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const BLANK = /^[ \t]*$/;

/**
 * The text up to the first blank line outside fenced code at or after line `lines`, with the
 * line break that ends it; null when the text is not at least three times as long, where the
 * whole of it renders about as fast.
 */
export function articleHead(markdown: string, lines: number): string | null {
  let fence = '';
  let at = 0;
  for (let n = 0; ; n++) {
    const end = markdown.indexOf('\n', at);
    if (end < 0) return null;
    const line = markdown.slice(at, end);
    const mark = FENCE.exec(line);
    if (fence) {
      if (mark && mark[1][0] === fence[0] && mark[1].length >= fence.length && BLANK.test(line.slice(mark[0].length))) {
        fence = '';
      }
    } else if (mark) {
      fence = mark[1];
    } else if (n >= lines && BLANK.test(line)) {
      // Worth it only with plenty of text still after the cut.
      let rest = 0;
      for (let i = end; i >= 0 && rest < 2 * lines; i = markdown.indexOf('\n', i + 1)) rest++;
      return rest < 2 * lines ? null : markdown.slice(0, end + 1);
    }
    at = end + 1;
  }
}
