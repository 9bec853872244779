// A ResizeObserver for the test DOM, whose own never reports: the test says when the page has been
// laid out, and every live observer then reports the boxes it observes, as the engine's does after
// a layout that resized them (and once after the first layout of each box).

export interface FakeResizeObservers {
  /** Each live observer reports its observed boxes. */
  layout(): void;
  /** Puts the test DOM's own ResizeObserver back. */
  restore(): void;
}

export function fakeResizeObservers(): FakeResizeObservers {
  const live = new Set<FakeObserver>();
  class FakeObserver {
    readonly targets = new Set<Element>();
    constructor(private readonly callback: ResizeObserverCallback) {}
    observe(target: Element) {
      this.targets.add(target);
      live.add(this);
    }
    unobserve(target: Element) {
      this.targets.delete(target);
    }
    disconnect() {
      this.targets.clear();
      live.delete(this);
    }
    report() {
      if (this.targets.size === 0) return;
      const entries = [...this.targets].map((target) => ({ target, contentRect: target.getBoundingClientRect() }));
      this.callback(entries as unknown as ResizeObserverEntry[], this as unknown as ResizeObserver);
    }
  }
  const had = Object.getOwnPropertyDescriptor(globalThis, 'ResizeObserver');
  Object.defineProperty(globalThis, 'ResizeObserver', { configurable: true, writable: true, value: FakeObserver });
  return {
    layout: () => {
      for (const o of [...live]) o.report();
    },
    restore: () => {
      if (had) Object.defineProperty(globalThis, 'ResizeObserver', had);
      else delete (globalThis as { ResizeObserver?: unknown }).ResizeObserver;
    },
  };
}
