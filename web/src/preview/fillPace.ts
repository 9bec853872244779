// How much of a long article's fill one step takes on. A step's cost is measured per item: what it
// took in script, and for work that changes the page also what the engine spent on it in the
// frame after (style, layout, paint, collecting garbage). The next step takes as many items as fit
// in its budget at that cost, so a step that turned out dear to the engine is followed by smaller
// ones, and cheap steps grow only gradually.

export interface Pace {
  /** ms per item, as measured; 0 before any step was. */
  perItem: number;
  /** Items in the last step measured, or the first step's size before any. */
  last: number;
}

/** How many times the last step the next one may take at most. */
const GROWTH = 2;

export function newPace(first: number): Pace {
  return { perItem: 0, last: first };
}

/**
 * How many items fit in `budgetMs` at the pace's cost, at most `max`: the first step's size
 * before anything was measured, never more than GROWTH times the last step, and 0 when not even
 * one item fits.
 */
export function itemsFitting(pace: Pace, budgetMs: number, max: number): number {
  if (budgetMs <= 0) return 0;
  const fit = pace.perItem > 0 ? Math.floor(budgetMs / pace.perItem) : pace.last;
  return Math.max(0, Math.min(max, fit, pace.last * GROWTH));
}

/** Notes that a step of `items` items cost `ms` in all. */
export function noteCost(pace: Pace, items: number, ms: number): void {
  if (items <= 0) return;
  const cost = Math.max(0, ms) / items;
  // A dearer step counts at once; a cheaper one only by half, so that one quiet frame does not
  // invite a long step.
  pace.perItem = pace.perItem <= 0 || cost >= pace.perItem ? cost : (pace.perItem + cost) / 2;
  pace.last = items;
}
