// The window's grain (a noise tile over the whole window, see the stylesheet) is slow to draw the
// first time, and while it is being drawn the page's next frames wait: it comes in once the first
// settled screen (the Workspace or the folder gate) has been painted.
import { afterNextPaint } from '../common';

export const GRAIN_READY = 'grain-ready';

/** Shows the grain after the next painted frame; the returned function cancels that. */
export function showGrainAfterPaint(root: HTMLElement = document.documentElement): () => void {
  if (root.classList.contains(GRAIN_READY)) return () => {};
  return afterNextPaint(() => root.classList.add(GRAIN_READY));
}
