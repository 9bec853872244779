import { describe, expect, it, vi } from 'vitest';
import { EditorState, type Text } from '@codemirror/state';
import { createTextHandoff } from './textHandoff';
import { SCAN_AT_ONCE_CHARS } from '../common';

/** A handoff whose pause in typing comes when the test says. */
function manual() {
  const due: (() => void)[] = [];
  const handoff = createTextHandoff((run) => {
    due.push(run);
    return () => {
      const at = due.indexOf(run);
      if (at >= 0) due.splice(at, 1);
    };
  });
  const frame = () => due.splice(0).forEach((run) => run());
  return { handoff, frame, due };
}

/** Seeded pseudo-random numbers, so that a failure repeats. */
function random(seed: number) {
  let s = seed;
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
}

describe('handing the text over', () => {
  const long = '第一行\n'.repeat(SCAN_AT_ONCE_CHARS / 2);

  it('hands a long text over when typing pauses, once per burst, equal to the document after random edits', () => {
    const { handoff, frame, due } = manual();
    const to = vi.fn();
    const next = random(7);
    let state = EditorState.create({ doc: long });
    for (let burst = 0; burst < 20; burst++) {
      for (let k = 0; k < 1 + Math.floor(next() * 8); k++) {
        const from = Math.floor(next() * state.doc.length);
        const to_ = Math.min(state.doc.length, from + Math.floor(next() * 40));
        state = state.update({ changes: { from, to: to_, insert: next() < 0.5 ? '字' : 'ab\ncd' } }).state;
        handoff.changed(state.doc, to);
      }
      expect(due).toHaveLength(1);
      const before = to.mock.calls.length;
      frame();
      expect(to.mock.calls.length).toBe(before + 1);
      expect(to).toHaveBeenLastCalledWith(state.doc.toString(), expect.anything());
    }
  });

  it('makes the text of edits from the one it was given by their changes, never reading the document whole', () => {
    const { handoff, frame } = manual();
    const to = vi.fn();
    const next = random(11);
    let state = EditorState.create({ doc: long });
    handoff.know(state.doc, long);
    const read = vi.fn();
    for (let burst = 0; burst < 10; burst++) {
      for (let k = 0; k < 1 + Math.floor(next() * 5); k++) {
        const from = Math.floor(next() * state.doc.length);
        const to_ = Math.min(state.doc.length, from + Math.floor(next() * 40));
        const before = state.doc;
        const tr = state.update({ changes: { from, to: to_, insert: next() < 0.5 ? '字' : 'ab\ncd' } });
        state = tr.state;
        vi.spyOn(state.doc, 'toString').mockImplementation(function (this: Text) {
          read();
          return this.sliceString(0);
        });
        handoff.changed(state.doc, to, { before, changes: tr.changes });
      }
      frame();
      expect(to).toHaveBeenLastCalledWith(state.doc.sliceString(0), state.doc);
    }
    expect(read).not.toHaveBeenCalled();
    // An edit that does not follow the document known is read whole.
    const other = EditorState.create({ doc: long + '另' });
    const tr = other.update({ changes: { from: 0, insert: '新' } });
    handoff.changed(tr.state.doc, to, { before: other.doc, changes: tr.changes });
    frame();
    expect(to).toHaveBeenLastCalledWith('新' + long + '另', tr.state.doc);
  });

  it('hands a short text over at once and a pending one before an edit for another draft', () => {
    const { handoff, frame } = manual();
    const a = vi.fn();
    const b = vi.fn();
    const docOf = (text: string): Text => EditorState.create({ doc: text }).doc;
    handoff.changed(docOf('short'), a);
    expect(a).toHaveBeenCalledWith('short', expect.anything());

    const typed = docOf(long + '!');
    handoff.changed(typed, a);
    expect(a).toHaveBeenCalledTimes(1);
    handoff.changed(docOf('other'), b);
    expect(a).toHaveBeenLastCalledWith(long + '!', expect.anything());
    expect(b).toHaveBeenCalledWith('other', expect.anything());
    frame();
    expect(a).toHaveBeenCalledTimes(2);

    handoff.changed(typed, a);
    expect(handoff.flush()).toBe(true);
    expect(handoff.flush()).toBe(false);
    expect(a).toHaveBeenCalledTimes(3);
  });
});
