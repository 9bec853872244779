// Pieces of a long article that arrive after its first screen are laid out only when they come
// near the view: the stylesheet gives the pieces that carry the mark `content-visibility: auto`.
// That containment keeps margins from collapsing through a piece and clips what overflows it, so
// the mark is temporary: once the whole article is in, it is taken off a slice at a time and the
// article ends laid out exactly as a plain fill lays it out.

/** The attribute that marks a piece whose layout waits. */
export const DEFERRED_ATTR = 'data-preview-deferred';
/** Selector of a marked piece. */
export const DEFERRED_SELECTOR = `[${DEFERRED_ATTR}]`;

/** Whether the engine can skip the layout of content off screen; elsewhere nothing is marked. */
export function canDeferLayout(): boolean {
  return typeof CSS !== 'undefined' && typeof CSS.supports === 'function' && CSS.supports('content-visibility', 'auto');
}

/**
 * Marks the elements among `nodes` (top-level pieces about to be inserted) and adds them to
 * `marked`. An element that already carries the attribute (the draft's own HTML) is left as it
 * is and not listed, so taking the marks off never touches what the draft wrote.
 */
export function deferLayout(nodes: readonly Node[], marked: Element[]): void {
  for (const node of nodes) {
    if (node.nodeType !== 1) continue;
    const el = node as Element;
    if (el.hasAttribute(DEFERRED_ATTR)) continue;
    el.setAttribute(DEFERRED_ATTR, '');
    marked.push(el);
  }
}

/** Takes the mark off the next `count` listed elements, from `from` on; gives the index after them. */
export function undeferLayout(marked: readonly Element[], from: number, count: number): number {
  const end = Math.min(marked.length, from + count);
  for (let i = from; i < end; i++) marked[i].removeAttribute(DEFERRED_ATTR);
  return end;
}

/** Pieces whose mark comes off per frame at least. */
const UNDEFER_MIN = 250;
/** Frames over which the marks of a very long article come off at most. */
const UNDEFER_FRAMES = 16;

/**
 * How many marks come off per frame when `total` pieces carry one. Each frame that takes marks off
 * lays out the whole article again, at a cost that grows with its length: a very long one takes
 * them off in a bounded number of frames rather than in hundreds of equally long ones.
 */
export function undeferSlice(total: number): number {
  return Math.max(UNDEFER_MIN, Math.ceil(total / UNDEFER_FRAMES));
}
