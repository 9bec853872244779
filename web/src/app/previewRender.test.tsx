import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { usePreviewText } from './previewRender';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let mount: Root;
beforeEach(() => {
  vi.useFakeTimers();
  host = document.createElement('div');
  mount = createRoot(host);
});
afterEach(() => {
  act(() => mount.unmount());
  vi.useRealTimers();
});

function Probe({ text, id, cost }: { text: string; id: string; cost: number }) {
  return <output>{usePreviewText(text, id, cost)}</output>;
}
const show = (text: string, id: string, cost: number) => act(() => mount.render(<Probe text={text} id={id} cost={cost} />));
const shown = () => host.textContent;
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('usePreviewText', () => {
  it('follows every change while rendering is fast', () => {
    show('a', 'd.md', 5);
    show('ab', 'd.md', 5);
    expect(shown()).toBe('ab');
  });

  it('holds a slow draft until typing pauses for twice the render time', () => {
    show('a', 'd.md', 200);
    for (const text of ['ab', 'abc', 'abcd']) {
      show(text, 'd.md', 200);
      advance(300);
      expect(shown()).toBe('a');
    }
    advance(100);
    expect(shown()).toBe('abcd');
  });

  it('takes another draft at once, and keeps the hold within bounds', () => {
    show('a', 'd.md', 5000);
    show('x', 'e.md', 5000);
    expect(shown()).toBe('x');
    show('xy', 'e.md', 5000);
    advance(999);
    expect(shown()).toBe('x');
    advance(1);
    expect(shown()).toBe('xy');
  });
});
