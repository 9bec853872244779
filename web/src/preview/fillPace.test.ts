import { describe, expect, it } from 'vitest';
import { itemsFitting, newPace, noteCost } from './fillPace';

describe('fill pace', () => {
  // Steps noted in turn as [items, ms], then how many fit in 30 ms (at most 10,000).
  it.each([
    ['nothing measured yet: the first size', [], 250],
    ['cheap steps grow at most twice over', [[250, 3]], 500],
    ['a step dear to the engine shrinks the next at once', [[500, 120]], 125],
    [
      'one cheap step after a dear one counts by half',
      [
        [500, 120],
        [125, 1],
      ],
      241,
    ],
    ['nothing fits in no time', 'none', 0],
  ] as const)('%s', (_, steps, fit) => {
    const pace = newPace(250);
    if (steps === 'none') {
      expect(itemsFitting(pace, 0, 10_000)).toBe(fit);
      return;
    }
    for (const [items, ms] of steps) noteCost(pace, items, ms);
    expect(itemsFitting(pace, 30, 10_000)).toBe(fit);
  });
});
