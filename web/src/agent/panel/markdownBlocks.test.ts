import { describe, expect, it } from 'vitest';
import { markdownBlocks, markdownPieces } from './markdownBlocks';

describe('markdownBlocks', () => {
  it.each<[string, string, string[]]>([
    ['paragraphs', 'one\ntwo\n\nthree\n\n\n\nfour', ['one\ntwo', 'three', 'four']],
    ['blank lines around', '\n\nhi\n\n', ['hi']],
    ['empty', '', []],
    ['a fence keeps its blank lines', 'a\n\n```js\nx\n\ny\n```\n\nb', ['a', '```js\nx\n\ny\n```', 'b']],
    ['a longer fence closes only with as many marks', '````\n```\n\n````\n\nz', ['````\n```\n\n````', 'z']],
    ['tildes are not closed by backticks', '~~~\n```\n\nq\n~~~', ['~~~\n```\n\nq\n~~~']],
    ['an open fence runs to the end', 'a\n\n```\nstill\n\ncode', ['a', '```\nstill\n\ncode']],
    ['an indented line continues the block above', '- item\n\n  more of it\n\nnext', ['- item\n\n  more of it', 'next']],
    ['a closing mark with text after it does not close', '```\n``` not yet\n\nx\n```', ['```\n``` not yet\n\nx\n```']],
  ])('%s', (_name, text, blocks) => {
    expect(markdownBlocks(text)).toEqual(blocks);
  });

  it('cuts a long reply into as many blocks as it has, the earlier ones unchanged as it grows', () => {
    const paragraphs = Array.from({ length: 500 }, (_, i) => `paragraph ${i}`);
    const text = paragraphs.join('\n\n');
    expect(markdownBlocks(text)).toEqual(paragraphs);
    expect(markdownBlocks(text + ' grows').slice(0, 499)).toEqual(paragraphs.slice(0, 499));
  });
});

describe('markdownPieces', () => {
  it('gathers blocks a few at a time, the full pieces unchanged as the text grows', () => {
    const text = 'a\n\nb\n\nc\n\nd\n\ne';
    expect(markdownPieces(text, 2)).toEqual(['a\n\nb', 'c\n\nd', 'e']);
    expect(markdownPieces(text + 'e\n\nf', 2)).toEqual(['a\n\nb', 'c\n\nd', 'ee\n\nf']);
    expect(markdownPieces('', 2)).toEqual([]);
  });
});
