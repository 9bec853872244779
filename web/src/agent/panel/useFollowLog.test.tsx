import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, createElement, useRef } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { useFollowLog } from './useFollowLog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const VIEW = 500;

/**
 * The log as a layout would measure it: its content height is set by the test, its scroll clamped;
 * a change of its position is reported by one scroll event in the next frame, as an engine does.
 */
interface Measures {
  height: number;
  view: number;
  top: number;
  moved: boolean;
}

function Log({ measures }: { measures: Measures }) {
  const ref = useRef<HTMLDivElement>(null);
  useFollowLog(ref, 'one', true);
  return createElement('div', {
    className: 'agent-log',
    ref: (el: HTMLDivElement | null) => {
      ref.current = el;
      if (!el) return;
      Object.defineProperties(el, {
        scrollHeight: { configurable: true, get: () => measures.height },
        clientHeight: { configurable: true, get: () => measures.view },
        scrollTop: {
          configurable: true,
          get: () => measures.top,
          set: (v: number) => {
            const top = Math.max(0, Math.min(v, measures.height - measures.view));
            measures.moved ||= top !== measures.top;
            measures.top = top;
          },
        },
      });
    },
  });
}

let host: HTMLDivElement;
let root: Root;
let log: HTMLElement;
const measures: Measures = { height: 0, view: VIEW, top: 0, moved: false };

/** The next frame: the scroll event of a change of position since the last one. */
function frame() {
  if (!measures.moved) return;
  measures.moved = false;
  log.dispatchEvent(new Event('scroll'));
}

/** Content of `px` height comes in at once: a piece, a long code block. */
async function grow(px: number) {
  measures.height += px;
  await act(async () => {
    log.append(document.createElement('div'));
  });
  frame();
}

/** The reader scrolls by `by` px with the wheel. */
function wheel(by: number) {
  log.dispatchEvent(new WheelEvent('wheel', { deltaY: by }));
  log.scrollTop = measures.top + by;
  frame();
}

/** The log's position is set `by` px further, with no input event: find in page, an assistive tool. */
function setBy(by: number) {
  log.scrollTop = measures.top + by;
  frame();
}

const gap = () => measures.height - measures.top - measures.view;

/** Stands in for the layout's size reports: `resize` tells every observer that something it watches changed. */
const sizeWatchers = new Set<() => void>();
class FakeResizeObserver {
  constructor(private readonly report: () => void) {}
  observe() {
    sizeWatchers.add(this.report);
  }
  unobserve() {}
  disconnect() {
    sizeWatchers.delete(this.report);
  }
}
function resize() {
  for (const report of [...sizeWatchers]) report();
}

/** The panel or the window is made `by` px taller: the view grows below its content, no scroll. */
function taller(by: number) {
  measures.view += by;
  resize();
}

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  measures.height = 2000;
  measures.view = VIEW;
  measures.top = 0;
  measures.moved = false;
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(createElement(Log, { measures })));
  log = host.querySelector('.agent-log')!;
  frame();
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.unstubAllGlobals();
});

describe('following the log', () => {
  it('opens at the end and follows content that moves the end by far more than a line', async () => {
    expect(gap()).toBe(0);
    for (const px of [1300, 40, 2400]) {
      await grow(px);
      expect(gap()).toBe(0);
    }
  });

  it('a piece laid out taller than its stand-in, with nothing added, is followed too', () => {
    measures.height += 900;
    resize();
    expect(gap()).toBe(0);
  });

  it.each<[string, Array<() => void>, number]>([
    ['a wheel 30 px up', [() => wheel(-30)], 0],
    ['the position set 95 px up', [() => setBy(-95)], 0],
    ['a wheel 96 px up', [() => wheel(-96)], 96 + 600],
    ['the position set 300 px up', [() => setBy(-300)], 300 + 600],
    ['the position set 300 px up, then a wheel back to 95 px from the end', [() => setBy(-300), () => wheel(205)], 0],
  ])('new output brings the log back only when a scroll left it under 96 px from the end: %s', async (_, moves, after) => {
    for (const move of moves) move();
    await grow(600);
    expect(gap()).toBe(after);
  });

  it.each<[string, number, number]>([
    ['a wheel 100 px up, then the view 20 px taller', -100, 0],
    ['a wheel 130 px up, then the view 20 px taller', -130, 110 + 600],
  ])('a view resized with no scroll is measured as any change: %s', async (_, by, after) => {
    wheel(by);
    taller(20);
    await grow(600);
    expect(gap()).toBe(after);
  });

  it.each<[string, () => Promise<void> | void]>([
    [
      'the log scrolled itself to the end, and a piece grew before that scroll was reported',
      async () => {
        measures.height += 900;
        await act(async () => {
          log.append(document.createElement('div'));
        });
        measures.height += 300;
        frame();
      },
    ],
    [
      'a piece above the view grew and the engine kept the text in view, a piece below grew too',
      () => {
        measures.height += 500;
        log.scrollTop = measures.top + 200;
        frame();
      },
    ],
  ])('a log at its end follows content that grows while it scrolls: %s', async (_, change) => {
    await change();
    resize();
    expect(gap()).toBe(0);
    await grow(600);
    expect(gap()).toBe(0);
  });
});
