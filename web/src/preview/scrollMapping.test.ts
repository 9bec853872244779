import { describe, expect, it } from 'vitest';
import type { ScrollPosition } from '../editor';
import {
  collectLineAnchors,
  followEditorScroll,
  mappedScrollTop,
  scrollTopForLine,
  type AnchorCache,
  type LineAnchor,
} from './scrollMapping';

const anchors: LineAnchor[] = [
  { line: 4, top: 100 },
  { line: 10, top: 400 },
  { line: 20, top: 900 },
];

describe('scrollTopForLine', () => {
  it.each([
    ['before the first anchor: its top scaled by p / line', 2, null, 50],
    ['at the top of the document', 0, null, 0],
    ['exactly on an anchor', 10, null, 400],
    ['between two anchors', 15, null, 650],
    ['past the last anchor without an end anchor', 30, null, 900],
    ['past the last anchor towards the end anchor', 30, { line: 40, top: 1400 }, 1150],
    ['an end anchor that is not past the last anchor is ignored', 30, { line: 20, top: 1400 }, 900],
    ['past the end anchor it stays at the end', 50, { line: 40, top: 1400 }, 1400],
  ] as const)('%s', (_what, p, end, expected) => {
    expect(scrollTopForLine(anchors, p, end)).toBeCloseTo(expected, 6);
  });

  it('gives 0 before a first anchor at line 0, and for an empty list', () => {
    expect(
      scrollTopForLine(
        [
          { line: 0, top: 30 },
          { line: 5, top: 80 },
        ],
        -1,
      ),
    ).toBe(0);
    expect(scrollTopForLine([], 12)).toBe(0);
  });

  it('never goes negative', () => {
    expect(scrollTopForLine([{ line: 3, top: -40 }], 3)).toBe(0);
    expect(scrollTopForLine([{ line: 3, top: -40 }], 1)).toBe(0);
  });

  it('finds the last anchor at or before the line in a long list', () => {
    const many = Array.from({ length: 1000 }, (_, i) => ({ line: i * 3, top: i * 50 }));
    expect(scrollTopForLine(many, 1500)).toBe(25000);
    expect(scrollTopForLine(many, 1501.5)).toBeCloseTo(25025, 6);
  });
});

const pos = (position: number, endPosition: number, extra: Partial<ScrollPosition> = {}): ScrollPosition => ({
  position,
  endPosition,
  atTop: false,
  atBottom: false,
  ...extra,
});

describe('mappedScrollTop', () => {
  const even: LineAnchor[] = [
    { line: 0, top: 0 },
    { line: 100, top: 1000 },
  ];

  it('adds nothing up to 82 % of the editor range', () => {
    expect(mappedScrollTop(even, pos(82, 100), 5000)).toBeCloseTo(820, 6);
    expect(mappedScrollTop(even, pos(50, 100), 5000)).toBeCloseTo(500, 6);
  });

  it('eases into the maximum scroll over the tail and reaches it at the end', () => {
    const mid = mappedScrollTop(even, pos(91, 100), 5000);
    // Half-way through the tail the smoothstep weight is one half.
    expect(mid).toBeCloseTo(910 + (5000 - 910) * 0.5, 6);
    expect(mappedScrollTop(even, pos(100, 100), 5000)).toBeCloseTo(5000, 6);
  });

  it('has no tail and no end anchor when the editor cannot scroll', () => {
    expect(mappedScrollTop(even, pos(150, 0), 5000)).toBe(1000);
  });
});

/** A scroller stand-in whose children report fixed offsets. */
function fakeScroller(opts: {
  scrollTop?: number;
  scrollHeight?: number;
  clientHeight?: number;
  lines?: Array<[string, number]>;
}) {
  const writes: number[] = [];
  let top = opts.scrollTop ?? 0;
  let measured = 0;
  const children = (opts.lines ?? []).map(([line, offset]) => ({
    getAttribute: () => line,
    closest: () => null,
    getBoundingClientRect: () => ({ top: 50 + offset - top }),
  }));
  const scroller = {
    get scrollTop() {
      return top;
    },
    set scrollTop(v: number) {
      writes.push(v);
      top = v;
    },
    scrollHeight: opts.scrollHeight ?? 3000,
    clientHeight: opts.clientHeight ?? 500,
    getBoundingClientRect: () => ({ top: 50 }),
    querySelectorAll: () => {
      measured += 1;
      return children;
    },
  };
  return { scroller: scroller as unknown as HTMLElement, writes, measured: () => measured };
}

describe('collectLineAnchors', () => {
  it('measures from the content top whatever the scroll, skipping repeated and unreadable lines', () => {
    const { scroller } = fakeScroller({
      scrollTop: 120,
      lines: [
        ['0', 0],
        ['0', 10],
        ['3', 200],
        ['x', 250],
        ['7', 600],
      ],
    });
    expect(collectLineAnchors(scroller)).toEqual([
      { line: 0, top: 0 },
      { line: 3, top: 200 },
      { line: 7, top: 600 },
    ]);
  });
});

describe('followEditorScroll', () => {
  const lines: Array<[string, number]> = [
    ['0', 0],
    ['10', 1000],
    ['20', 2000],
  ];

  it('goes to the end when the editor is at its bottom, even when it is at its top as well', () => {
    const f = fakeScroller({ scrollTop: 40, lines });
    followEditorScroll(f.scroller, pos(3, 0, { atTop: true, atBottom: true }), { anchors: null });
    expect(f.writes).toEqual([3000]);
  });

  it('goes to 0 at the top, and writes nothing when already there', () => {
    const f = fakeScroller({ scrollTop: 40, lines });
    followEditorScroll(f.scroller, pos(0, 20, { atTop: true }), { anchors: null });
    expect(f.writes).toEqual([0]);
    followEditorScroll(f.scroller, pos(0, 20, { atTop: true }), { anchors: null });
    expect(f.writes).toEqual([0]);
  });

  it('maps through the anchors, measuring once and skipping moves under half a pixel', () => {
    const f = fakeScroller({ lines });
    const cache: AnchorCache = { anchors: null };
    followEditorScroll(f.scroller, pos(5, 40), cache);
    expect(f.writes).toEqual([500]);
    followEditorScroll(f.scroller, pos(5.004, 40), cache);
    expect(f.writes).toEqual([500]);
    followEditorScroll(f.scroller, pos(15, 40), cache);
    expect(f.writes).toEqual([500, 1500]);
    expect(f.measured()).toBe(1);
  });

  it.each([
    ['between two anchors', pos(5, 100), 0],
    ['past the last anchor', pos(30, 100), 1],
    ['in the share that eases into the end', pos(90, 100), 1],
  ])('reads the article’s height only where the end counts: %s', (_what, at, reads) => {
    const f = fakeScroller({ lines });
    let height = 0;
    const scroller = Object.create(f.scroller, {
      scrollHeight: {
        get: () => {
          height += 1;
          return 3000;
        },
      },
    }) as HTMLElement;
    followEditorScroll(scroller, at, { anchors: null });
    expect(height).toBe(reads);
  });

  it('does not move an article without marks between the ends', () => {
    const f = fakeScroller({ scrollTop: 80 });
    const cache: AnchorCache = { anchors: null };
    followEditorScroll(f.scroller, pos(5, 40), cache);
    expect(f.writes).toEqual([]);
    // An empty measurement is taken again next time: the article may have arrived since.
    followEditorScroll(f.scroller, pos(6, 40), cache);
    expect(f.measured()).toBe(2);
  });
});
