import { afterEach, describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { fractionalLine, scrollPositionOf } from './scrollPosition';
import { createScrollSync } from './scrollSync';

describe('createScrollSync', () => {
  it('copies each position into the one state object and calls subscribers in order', () => {
    const sync = createScrollSync();
    const state = sync.state;
    expect(state).toEqual({ position: 0, endPosition: 0, atTop: true, atBottom: false });
    const calls: string[] = [];
    const offA = sync.subscribe(() => calls.push(`a${sync.state.position}`));
    sync.subscribe(() => calls.push(`b${sync.state.position}`));
    const given = { position: 3.5, endPosition: 9, atTop: false, atBottom: true };
    sync.publish(given);
    expect(sync.state).toBe(state);
    expect(state).toEqual(given);
    expect(state).not.toBe(given);
    offA();
    sync.publish({ ...given, position: 4 });
    expect(calls).toEqual(['a3.5', 'b3.5', 'b4']);
  });

  it('lets a subscriber remove itself without skipping the next', () => {
    const sync = createScrollSync();
    const calls: number[] = [];
    const off = sync.subscribe(() => {
      calls.push(1);
      off();
    });
    sync.subscribe(() => calls.push(2));
    sync.publish(sync.state);
    sync.publish(sync.state);
    expect(calls).toEqual([1, 2, 2]);
  });
});

describe('scrollPositionOf', () => {
  const lineAt = (h: number) => h / 20;

  it.each([
    [
      'at the top',
      { scrollTop: 0, scrollHeight: 1000, clientHeight: 400 },
      { position: 0, endPosition: 30, atTop: true, atBottom: false },
    ],
    [
      '2 px down',
      { scrollTop: 2, scrollHeight: 1000, clientHeight: 400 },
      { position: 0.1, endPosition: 30, atTop: true, atBottom: false },
    ],
    [
      'within 2 px of the end',
      { scrollTop: 598, scrollHeight: 1000, clientHeight: 400 },
      { position: 29.9, endPosition: 30, atTop: false, atBottom: true },
    ],
    [
      '3 px above the end',
      { scrollTop: 597, scrollHeight: 1000, clientHeight: 400 },
      { position: 29.85, endPosition: 30, atTop: false, atBottom: false },
    ],
    [
      'shorter than the viewport',
      { scrollTop: 0, scrollHeight: 300, clientHeight: 400 },
      { position: 0, endPosition: 0, atTop: true, atBottom: false },
    ],
  ])('%s', (_name, metrics, expected) => {
    expect(scrollPositionOf(metrics, lineAt)).toEqual(expected);
  });
});

describe('fractionalLine', () => {
  let view: EditorView | undefined;
  afterEach(() => view?.destroy());

  it('gives the line at a height, never below 0', () => {
    view = new EditorView({ parent: document.body, state: EditorState.create({ doc: 'a\nb\nc' }) });
    expect(fractionalLine(view, -50)).toBe(0);
    const block = view.lineBlockAt(view.state.doc.line(2).from);
    const mid = fractionalLine(view, view.documentPadding.top + block.top + block.height / 2);
    if (block.height > 0) expect(mid).toBeCloseTo(1.5);
    else expect(mid).toBe(1);
  });
});
