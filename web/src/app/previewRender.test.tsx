import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { classicTheme, type RenderResult, SUPERSEDED, type OffThreadRenderer } from '../render';
import {
  OFF_THREAD_CHARS,
  OFF_THREAD_COST,
  usePreviewText,
  useRenderAhead,
  useRenderedArticle,
  type RenderCacheRef,
} from './previewRender';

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

  it('holds a slow draft until typing pauses for three times the render time', () => {
    show('a', 'd.md', 200);
    for (const text of ['ab', 'abc', 'abcd']) {
      show(text, 'd.md', 200);
      advance(500);
      expect(shown()).toBe('a');
    }
    advance(100);
    expect(shown()).toBe('abcd');
  });

  it.each([
    ['a render of 40 ms', 40],
    ['a render in the worker', OFF_THREAD_COST],
  ])('waits at least 400 ms, and no more after %s', (_what, cost) => {
    show('a', 'd.md', cost);
    show('ab', 'd.md', cost);
    advance(399);
    expect(shown()).toBe('a');
    advance(1);
    expect(shown()).toBe('ab');
  });

  it('takes another draft at once, and keeps the hold within bounds', () => {
    show('a', 'd.md', 5000);
    show('x', 'e.md', 5000);
    expect(shown()).toBe('x');
    show('xy', 'e.md', 5000);
    advance(1499);
    expect(shown()).toBe('x');
    advance(1);
    expect(shown()).toBe('xy');
  });
});

describe('useRenderedArticle', () => {
  const cache: RenderCacheRef = { current: null };
  const options = { linkFootnotes: false };
  const scale = { font: 1, line: 1, margin: 1 };
  const images = {};
  let last: unknown;
  function Render({ text, ready }: { text: string; ready: boolean }) {
    last = useRenderedArticle(cache, text, classicTheme, images, scale, options, ready);
    return null;
  }
  const render = (text: string, ready = false) => act(() => mount.render(<Render text={text} ready={ready} />));

  it('renders once per set of inputs and counts a slow render only when the one before was slow too', () => {
    const clock = vi.spyOn(performance, 'now');
    const took = (ms: number) => {
      let t = 0;
      clock.mockImplementation(() => (t += ms));
    };
    took(10);
    render('# a');
    const first = last;
    render('# a');
    expect(last).toBe(first);
    expect(cache.current!.cost).toBeCloseTo(10);

    took(300);
    render('# ab');
    expect(cache.current!.cost).toBeCloseTo(10);
    render('# abc');
    expect(cache.current!.cost).toBeCloseTo(300);
    // The highlighter's arrival renders the same text again.
    render('# abc', true);
    expect(last).not.toBe(first);
    clock.mockRestore();
  });
});

describe('useRenderedArticle on a long draft', () => {
  const options = { linkFootnotes: false };
  const images = {};
  const scale = { font: 1, line: 1, margin: 1 };
  const long = (mark: string) => `# ${mark}\n\n` + 'x'.repeat(OFF_THREAD_CHARS);
  const result = (body: string): RenderResult => ({ body, html: body, hasImage: false });
  let asked: { text: string; done: (r: RenderResult) => void; fail: (reason?: string) => void }[];
  let usable: boolean;
  let cache: RenderCacheRef;
  let last: RenderResult;
  function Render({ text, ahead }: { text: string; ahead?: string }) {
    useRenderAhead(cache, ahead ?? text, classicTheme, images, scale, options, false);
    last = useRenderedArticle(cache, text, classicTheme, images, scale, options, false);
    return null;
  }
  const render = (text: string, ahead?: string) => act(() => mount.render(<Render text={text} ahead={ahead} />));
  // The worker is asked in a task of its own.
  const post = () => act(async () => void vi.advanceTimersByTime(0));
  beforeEach(() => {
    asked = [];
    usable = true;
    const fake: OffThreadRenderer = {
      usable: () => usable,
      render: (text) => new Promise((done, fail) => asked.push({ text, done, fail: (reason = 'x') => fail(new Error(reason)) })),
    };
    cache = { current: null, offThread: fake };
  });

  it('keeps the last result until the worker answers, and never shows an overtaken one', async () => {
    render('# short');
    const short = last;
    expect(short.body).toContain('short');
    render(long('a'));
    await post();
    expect(last).toBe(short);
    render(long('b'));
    await post();
    expect(asked.map((a) => a.text.slice(0, 3))).toEqual(['# a', '# b']);
    await act(async () => asked[0].done(result('A')));
    expect(last).toBe(short);
    await act(async () => asked[1].done(result('B')));
    expect(last.body).toBe('B');
    // However long it took, the worker's render holds typing up for no more than a short pause.
    expect(cache.current!.cost).toBe(OFF_THREAD_COST);
    // Back to a short draft at once: a long render still out when it comes is not shown.
    render(long('c'));
    await post();
    render('# short');
    await act(async () => asked[2].done(result('C')));
    expect(last.body).toBe(short.body);
  });

  it('renders on the page when the worker fails or is gone', async () => {
    render(long('a'));
    await post();
    expect(last.body).toBe('');
    await act(async () => asked[0].fail());
    expect(last.body).toContain('xxx');
    usable = false;
    render(long('b'));
    expect(asked.length).toBe(1);
    expect(last.body).toContain('<h1');
  });

  it('asks the worker ahead for the text to come, and the preview takes that render', async () => {
    render('# short', long('a'));
    // Not in the render that asked: posting the long text is a task of its own.
    expect(asked).toEqual([]);
    await post();
    expect(asked.map((a) => a.text.slice(0, 3))).toEqual(['# a']);
    render(long('a'));
    await post();
    expect(asked.length).toBe(1);
    await act(async () => asked[0].done(result('A')));
    expect(last.body).toBe('A');
    render(long('a'));
    expect(asked.length).toBe(1);
    // A request overtaken before its task came is never posted.
    render(long('b'));
    render(long('c'));
    await post();
    expect(asked.map((a) => a.text.slice(0, 3))).toEqual(['# a', '# c']);
  });

  it('waits for the newer request when its own was superseded, rendering nothing on the page', async () => {
    render(long('a'));
    await post();
    await act(async () => asked[0].fail(SUPERSEDED));
    expect(last.body).toBe('');
    render(long('a'), long('b'));
    await post();
    await act(async () => asked[1].done(result('B')));
    expect(last.body).toBe('');
  });
});
