import { describe, expect, it } from 'vitest';
import { EditorState, type TransactionSpec } from '@codemirror/state';
import { countAfter, countRange } from './runningCount';
import { countNonSpace } from './stats';

/** Seeded pseudo-random numbers, so that a failure repeats. */
function random(seed: number) {
  let s = seed;
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
}

const start = '# 标题\n\n第一段 text\twith  spaces\u00a0and\u3000wide\n\n- 列表 😀 项\n';

describe('the character count carried along with edits', () => {
  it.each<[string, (doc: EditorState['doc']) => TransactionSpec]>([
    ['typing a character', () => ({ changes: { from: 3, insert: '字' } })],
    ['typing spaces and a line break', (d) => ({ changes: { from: d.length, insert: ' \n\t\u3000' } })],
    ['deleting across lines', () => ({ changes: { from: 2, to: 20 } })],
    ['replacing a word', () => ({ changes: { from: 8, to: 12, insert: 'words 多' } })],
    ['an emoji (two code units)', () => ({ changes: { from: 0, insert: '🎉🎉' } })],
    [
      'several ranges at once',
      (d) => ({
        changes: [
          { from: 0, to: 1, insert: 'ab' },
          { from: d.length - 3, insert: 'c d' },
        ],
      }),
    ],
    ['the whole document replaced', (d) => ({ changes: { from: 0, to: d.length, insert: 'all new 全新' } })],
    ['everything deleted', (d) => ({ changes: { from: 0, to: d.length } })],
  ])('%s counts as the whole text does', (_name, edit) => {
    const state = EditorState.create({ doc: start });
    const tr = state.update(edit(state.doc));
    expect(countAfter(countRange(state.doc), state.doc, tr.changes)).toBe(countNonSpace(tr.state.doc.toString()));
  });

  it('stays equal to counting the whole text over a long run of random edits', () => {
    const next = random(11);
    const pieces = ['字', ' ', '\n', 'ab', '\t', '\u00a0', '😀', '## ', '  多 字  '];
    let state = EditorState.create({ doc: start.repeat(20) });
    let n = countRange(state.doc);
    for (let k = 0; k < 300; k++) {
      const from = Math.floor(next() * state.doc.length);
      const to = Math.min(state.doc.length, from + Math.floor(next() * 12));
      const tr = state.update({ changes: { from, to, insert: pieces[Math.floor(next() * pieces.length)] } });
      n = countAfter(n, state.doc, tr.changes);
      state = tr.state;
      expect(n).toBe(countNonSpace(state.doc.toString()));
    }
  });

  it('counts a part of the document as its text', () => {
    const doc = EditorState.create({ doc: start }).doc;
    for (const [from, to] of [
      [0, 0],
      [0, 5],
      [4, 30],
      [10, doc.length],
    ])
      expect(countRange(doc, from, to)).toBe(countNonSpace(doc.sliceString(from, to)));
  });
});
