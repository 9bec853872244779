// Which of the tree's rows are in the page. A long list (a folder of thousands of drafts open) puts
// only the rows in and near the view into the page, with spacers of the others' height above and
// below, so that laying out the page after each keystroke does not walk every row. A short list,
// or a tree with no height at all, has every row in the page.

/** A row's height in px; the stylesheet gives `.tree-row` the same. */
export const TREE_ROW_PX = 27;
/**
 * Lists shorter than this are put into the page whole: about what a window shows of a longer one.
 * Each row is some ten elements, so a list of a few hundred put in whole costs the page a
 * re-render, style and layout several times the window's whenever it changes.
 */
export const WINDOW_FROM_ROWS = 120;
/** Rows kept in the page beyond each edge of the view, so that scrolling shows no gap. */
export const OVERSCAN_ROWS = 30;
/** The window's edges move in steps of this many rows: scrolling a few rows re-renders nothing. */
const STEP_ROWS = 10;
/** The scroll distance of one step. */
export const WINDOW_STEP_PX = STEP_ROWS * TREE_ROW_PX;

/** A run of rows [start, end) of the list that is in the page. */
export interface RowRun {
  start: number;
  end: number;
}

/**
 * The runs of rows to put into the page, in order and apart, for a list of `count` rows scrolled
 * to `scrollTop` (px from the first row's top) in a view `viewHeight` px high. `pinned` rows (one
 * being renamed or dragged) stay in the page wherever the view is, as runs of their own: removing
 * them would end what the user is doing, and the rows between them and the view are not needed.
 */
export function rowRuns(count: number, scrollTop: number, viewHeight: number, pinned: readonly number[] = []): RowRun[] {
  if (count < WINDOW_FROM_ROWS || !(viewHeight > 0)) return [{ start: 0, end: count }];
  const first = Math.floor(Math.max(0, scrollTop) / TREE_ROW_PX);
  const last = Math.ceil((Math.max(0, scrollTop) + viewHeight) / TREE_ROW_PX);
  const start = Math.max(0, Math.floor((first - OVERSCAN_ROWS) / STEP_ROWS) * STEP_ROWS);
  const end = Math.min(count, Math.ceil((last + OVERSCAN_ROWS) / STEP_ROWS) * STEP_ROWS);
  const runs: RowRun[] = [{ start, end }];
  for (const i of pinned) if (i >= 0 && i < count) runs.push({ start: i, end: i + 1 });
  runs.sort((a, b) => a.start - b.start);
  const merged: RowRun[] = [];
  for (const run of runs) {
    const prev = merged[merged.length - 1];
    if (prev && run.start <= prev.end) prev.end = Math.max(prev.end, run.end);
    else merged.push({ ...run });
  }
  return merged;
}
