import { describe, expect, it } from 'vitest';
import { articleChunks } from './articleChunks';
import { renderArticle } from './renderArticle';

// What an edit of a long article changes of the pieces the preview builds: the blocks whose
// output changed, wherever the edit lands, and nothing else.
const paragraphs = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `第 ${from + i} 段，一点正文。`).join('\n\n');
const article = [
  '# 题目',
  paragraphs(20),
  'See [the docs][docs] and [npm][].',
  paragraphs(20, 20),
  '| a | b |\n| --- | --- |\n' + Array.from({ length: 200 }, (_, i) => `| ${i} | x |`).join('\n'),
  '- one\n  - nested\n    - deeper item\n- two',
  'A note[^n] and [a link](https://example.com/a).',
  paragraphs(20, 40),
  'Again [the docs][docs].',
  '[^n]: The note.',
  '[docs]: https://example.com/docs\n[npm]: https://npmjs.com\n[unused]: https://example.com/unused',
].join('\n\n');

function changedPieces(before: string, after: string, linkFootnotes = false): number {
  const keys = (md: string) => articleChunks(renderArticle(md, null, null, null, { linkFootnotes }).body).map((c) => c.key);
  const was = new Set(keys(before));
  return keys(after).filter((k) => !was.has(k)).length;
}

describe('an edit of a long article', () => {
  it.each([
    ['a key in a paragraph', '第 30 段，', '第 30 段，字', false, 1],
    ['a definition the article uses twice', 'https://example.com/docs', 'https://example.com/docs2', false, 2],
    ['a definition nothing uses', 'https://example.com/unused', 'https://example.com/unused2', false, 0],
    ['a row of a long table', '| 150 | x |', '| 150 | xy |', false, 1],
    ['an item of a nested list', 'deeper item', 'deeper item字', false, 1],
    ['the text of a footnote', 'The note.', 'The note, longer.', false, 1],
    ['a key in a paragraph, links as footnotes', '第 30 段，', '第 30 段，字', true, 1],
    ['a link’s address, links as footnotes', 'https://example.com/a', 'https://example.com/b', true, 1],
  ])('%s changes the blocks whose output changed', (_what, from, to, linkFootnotes, count) => {
    expect(article.includes(from)).toBe(true);
    expect(changedPieces(article, article.replace(from, to), linkFootnotes)).toBe(count);
  });
});
