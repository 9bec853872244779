import { describe, expect, it } from 'vitest';
import { articleHead } from './articleHead';
import { renderArticle } from './renderArticle';

const lines = (n: number, word = 'line') => Array.from({ length: n }, (_, i) => `${word}${i}`).join('\n\n') + '\n';

describe('articleHead', () => {
  it.each([
    ['a text not three times as long as the head', lines(10), 8, null],
    ['the first blank line at or after the count', lines(40), 4, 'line0\n\nline1\n\nline2\n\n'],
    [
      'not a blank line inside fenced code',
      'a\n\n```js\nx\n\n\ny\n```\nb\n\n' + lines(20),
      3,
      'a\n\n```js\nx\n\n\ny\n```\nb\n\n',
    ],
    [
      'a fence closed only by its own kind and length',
      '~~~~\n```\n\n~~~\n\n~~~~~\nc\n\n' + lines(20),
      1,
      '~~~~\n```\n\n~~~\n\n~~~~~\nc\n\n',
    ],
    ['a fence never closed leaves no head', '```\n' + lines(40), 2, null],
  ])('%s', (_what, text, n, head) => {
    const out = articleHead(text, n);
    expect(out).toBe(head);
    if (out) expect(text.startsWith(out)).toBe(true);
  });

  it('renders to the opening pieces of the whole article', () => {
    const text = Array.from({ length: 300 }, (_, i) =>
      i % 7 === 0
        ? `## 节 ${i}`
        : i % 5 === 0
          ? '```js\nconst a = 1;\n\nconst b = 2;\n```'
          : `段 ${i} [链接](https://ex.com/${i})`,
    ).join('\n\n');
    const head = articleHead(text, 100)!;
    const whole = renderArticle(text).body;
    const part = renderArticle(head).body;
    // All but the last block of the head, at least.
    const cut = part.lastIndexOf('<', part.lastIndexOf('data-line'));
    expect(cut).toBeGreaterThan(part.length / 2);
    expect(whole.startsWith(part.slice(0, cut))).toBe(true);
  });
});
