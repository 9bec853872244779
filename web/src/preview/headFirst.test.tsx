// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { articleHead } from '../render';
import { HEAD_LINES, useHeadFirst } from './headFirst';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let mount: Root;
let frames: FrameRequestCallback[];
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal('cancelAnimationFrame', () => {});
  host = document.createElement('div');
  mount = createRoot(host);
});
afterEach(() => {
  act(() => mount.unmount());
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function Probe({ deferred, text, id }: { deferred: { text: string; draftId: string }; text: string; id: string }) {
  return <output>{useHeadFirst(deferred, text, id)}</output>;
}
/** `deferred` stands for the text and its draft as the deferred render still has them. */
const show = (text: string, id: string, deferred = { text, draftId: id }) =>
  act(() => mount.render(<Probe deferred={deferred} text={text} id={id} />));
const paint = () => {
  act(() => frames.splice(0).forEach((cb) => cb(0)));
  act(() => vi.runAllTimers());
};

const long = Array.from({ length: HEAD_LINES * 2 }, (_, i) => `段 ${i}`).join('\n\n') + '\n';

describe('useHeadFirst', () => {
  it('gives the opening of a long draft just opened, and its whole text from the next frame on', () => {
    show('short', 'a.md');
    expect(host.textContent).toBe('short');
    // The deferred text is still the old draft's: the opening of the new one is shown at once.
    show(long, 'b.md', { text: 'short', draftId: 'a.md' });
    expect(host.textContent).toBe(articleHead(long, HEAD_LINES));
    expect(host.textContent!.length).toBeLessThan(long.length / 2);
    // After that frame the deferred render may still hold the draft open before: it is not shown.
    paint();
    show(long, 'b.md', { text: 'short', draftId: 'a.md' });
    expect(host.textContent).toBe(articleHead(long, HEAD_LINES));
    show(long, 'b.md');
    expect(host.textContent).toBe(long);
    // Edits of the open draft are taken whole at once.
    show(long + 'x', 'b.md');
    expect(host.textContent).toBe(long + 'x');
  });

  it('gives the whole text of the first draft and of a short one', () => {
    show(long, 'a.md');
    expect(host.textContent).toBe(long);
    // A short draft opened while the deferred render still holds the long one is shown itself.
    show('short', 'b.md', { text: long, draftId: 'a.md' });
    expect(host.textContent).toBe('short');
    paint();
    expect(host.textContent).toBe('short');
  });
});
