import { describe, expect, it } from 'vitest';
import { defaultSplitPct, dragSplitPct, measuredSplitPct } from './split';

describe('split arithmetic', () => {
  it.each([
    [1440, 70.1],
    [1000, 57],
    [1600, 73.1],
  ])('a %i px wide area starts and resets at %d %%', (width, pct) => {
    expect(defaultSplitPct(width)).toBe(pct);
  });

  it('follows the pointer between the two minimums', () => {
    // Split area from x = 200, 1000 px wide.
    expect(dragSplitPct(600, 200, 1000)).toBeCloseTo(40, 10);
    expect(dragSplitPct(200, 200, 1000)).toBeCloseTo(18, 10); // editor stops at 180 px
    expect(dragSplitPct(-50, 200, 1000)).toBeCloseTo(18, 10);
    expect(dragSplitPct(1190, 200, 1000)).toBeCloseTo(57, 10); // preview keeps 430 px
    expect(dragSplitPct(5000, 200, 1000)).toBeCloseTo(57, 10);
  });

  it('gives the editor its minimum when the area cannot hold both', () => {
    // 500 px: the preview's bound (14 %) lies below the editor's (36 %).
    expect(dragSplitPct(300, 0, 500)).toBeCloseTo(36, 10);
    expect(dragSplitPct(0, 0, 500)).toBeCloseTo(36, 10);
  });

  it('stores the laid-out width unrounded, within 0..100', () => {
    expect(measuredSplitPct(333, 1000)).toBeCloseTo(33.3, 10);
    expect(measuredSplitPct(1200, 1000)).toBe(100);
    expect(measuredSplitPct(-4, 1000)).toBe(0);
  });

  it('has no NaN for an area that is not laid out', () => {
    expect(defaultSplitPct(0)).toBe(0);
    expect(dragSplitPct(10, 0, 0)).toBe(0);
    expect(measuredSplitPct(10, 0)).toBe(0);
  });
});
