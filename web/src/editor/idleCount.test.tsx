import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { EditorHead } from './EditorHead';
import { countCharacters } from './stats';
import { IDLE_MS, SCAN_AT_ONCE_CHARS } from '../common';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
beforeEach(() => {
  vi.useFakeTimers();
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

const show = (draftId: string, value: string) =>
  act(() =>
    root.render(<EditorHead draftId={draftId} value={value} saving={false} outlineOpen={false} onToggleOutline={() => {}} />),
  );
const shownCount = () => Number.parseInt(host.querySelector('.count')!.textContent!, 10);

describe('the head line counter on a long draft', () => {
  const long = 'a b\n'.repeat(SCAN_AT_ONCE_CHARS / 4);

  it('counts typing when it pauses, the same as counting the text', () => {
    show('d.md', long);
    expect(shownCount()).toBe(countCharacters(long));
    const typed = long + ' 字 字';
    show('d.md', typed);
    expect(shownCount()).toBe(countCharacters(long));
    act(() => vi.advanceTimersByTime(IDLE_MS));
    expect(shownCount()).toBe(countCharacters(typed));
  });

  it('counts another draft at once, and a short text at every change', () => {
    show('d.md', long);
    show('e.md', long + 'xyz');
    expect(shownCount()).toBe(countCharacters(long) + 3);
    show('e.md', 'ab');
    expect(shownCount()).toBe(2);
    show('e.md', 'abc');
    expect(shownCount()).toBe(3);
  });
});
