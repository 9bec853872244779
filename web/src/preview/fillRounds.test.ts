import { describe, expect, it } from 'vitest';
import { LATER_SLICE_CHARS, roundEnd } from './articleFill';
import type { ArticleChunk } from './articlePatch';

const chunk = (chars: number): ArticleChunk => ({ key: 'x'.repeat(chars), base: 0 });
const of = (...chars: number[]) => chars.map(chunk);
const BIG = LATER_SLICE_CHARS;

describe('a round of building the rest of a long article', () => {
  it.each([
    ['short pieces: as many as the round takes', of(10, 10, 10, 10), 0, 4, 4],
    ['ends after the piece that fills its characters', of(10, BIG / 2, BIG / 2, 10, 10), 0, 5, 3],
    ['one piece larger than a round is a round of its own', of(BIG * 3, 10, 10), 0, 3, 1],
    ['counts from where it starts', of(BIG * 3, 10, BIG, 10), 1, 4, 3],
    ['never past the end it is given', of(10, 10, 10), 1, 2, 2],
  ])('%s', (_what, chunks, from, to, end) => {
    expect(roundEnd(chunks, from, to)).toBe(end);
  });
});
