import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, createElement, useRef } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { useFollowLog } from './useFollowLog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const VIEW = 500;

/** The log as a layout would measure it: its content height is set by the test, its scroll clamped. */
interface Measures {
  height: number;
  top: number;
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
        clientHeight: { configurable: true, get: () => VIEW },
        scrollTop: {
          configurable: true,
          get: () => measures.top,
          set: (v: number) => {
            measures.top = Math.max(0, Math.min(v, measures.height - VIEW));
          },
        },
      });
    },
  });
}

let host: HTMLDivElement;
let root: Root;
let log: HTMLElement;
const measures: Measures = { height: 0, top: 0 };

/** Content of `px` height comes in at once: a piece, a long code block. */
async function grow(px: number) {
  measures.height += px;
  await act(async () => {
    log.append(document.createElement('div'));
  });
}

/** The reader scrolls by `by` px with the wheel. */
function wheel(by: number) {
  log.dispatchEvent(new WheelEvent('wheel', { deltaY: by }));
  log.scrollTop = measures.top + by;
  log.dispatchEvent(new Event('scroll'));
}

const gap = () => measures.height - measures.top - VIEW;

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

beforeEach(() => {
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  measures.height = 2000;
  measures.top = 0;
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(createElement(Log, { measures })));
  log = host.querySelector('.agent-log')!;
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

  it('stops following once the reader scrolls up, even a little, and follows again at the end', async () => {
    wheel(-30);
    await grow(600);
    expect(gap()).toBe(630);
    wheel(630);
    await grow(600);
    expect(gap()).toBe(0);
  });
});
