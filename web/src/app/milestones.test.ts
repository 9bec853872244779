import { expect, it } from 'vitest';
import { markMilestone } from './milestones';

it('marks a milestone at its first occurrence only', () => {
  markMilestone('velk:settings-read');
  const first = performance.getEntriesByName('velk:settings-read', 'mark');
  markMilestone('velk:settings-read');
  expect(performance.getEntriesByName('velk:settings-read', 'mark')).toEqual(first);
  expect(first).toHaveLength(1);
});
