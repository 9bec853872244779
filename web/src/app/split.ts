// Arithmetic of the editor/preview split: the editor's width as a percentage of the split area.

/** The editor never gets narrower than this (px). */
export const EDITOR_MIN_PX = 180;
/** The preview never gets narrower than this (px) side by side. */
export const PREVIEW_MIN_PX = 430;

/** The split that leaves the preview its minimum, to one decimal of a percent. */
export function defaultSplitPct(width: number): number {
  if (!(width > 0)) return 0;
  return Math.round(((width - PREVIEW_MIN_PX) / width) * 1000) / 10;
}

/**
 * The percentage for a pointer at `x` over a split area starting at `left`, `width` wide; the
 * editor's minimum wins when the two minimums cannot both be met.
 */
export function dragSplitPct(x: number, left: number, width: number): number {
  if (!(width > 0)) return 0;
  const p = ((x - left) / width) * 100;
  const lo = (EDITOR_MIN_PX / width) * 100;
  const hi = ((width - PREVIEW_MIN_PX) / width) * 100;
  return Math.max(lo, Math.min(p, hi));
}

/** The percentage the editor's laid-out width amounts to, unrounded, within 0..100. */
export function measuredSplitPct(editorWidth: number, splitWidth: number): number {
  if (!(splitWidth > 0)) return 0;
  return Math.max(0, Math.min(100, (editorWidth / splitWidth) * 100));
}
