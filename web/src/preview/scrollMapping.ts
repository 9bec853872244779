// Maps the editor's scroll position onto the article: source lines to element offsets through
// the data-line marks the renderer writes on every block.
import type { ScrollPosition } from '../editor';
import { DEFERRED_SELECTOR } from './deferredLayout';

/** One measured article element: the source line its block starts at and its offset in the scroller. */
export interface LineAnchor {
  /** 0-based source line. */
  line: number;
  /** px from the top of the scroller's content to the element's top edge. */
  top: number;
}

/** Share of the editor's scroll range over which the preview eases into its own end. */
export const TAIL_SHARE = 0.18;

/** Scroll writes smaller than this are not worth a layout. */
const MIN_SCROLL_STEP = 0.5;

const clamp = (x: number, lo: number, hi: number) => (x < lo ? lo : x > hi ? hi : x);

/**
 * The anchors of the article as laid out now, in document order. A nested element that repeats
 * the line of the anchor before it adds nothing. A piece whose layout is deferred counts as one
 * anchor at its first line: measuring inside it would lay it out, and the whole of a long article
 * with it.
 */
export function collectLineAnchors(scroller: Element): LineAnchor[] {
  const base = scroller.getBoundingClientRect().top - scroller.scrollTop;
  const anchors: LineAnchor[] = [];
  let lastDeferred: Element | null = null;
  for (const el of Array.from(scroller.querySelectorAll('[data-line]'))) {
    const line = Number(el.getAttribute('data-line'));
    // A hand-written data-line in the draft's own HTML may hold anything; only numbers map.
    if (!Number.isFinite(line)) continue;
    const deferred = el.closest(DEFERRED_SELECTOR);
    if (deferred && deferred === lastDeferred) continue;
    lastDeferred = deferred;
    if (anchors.length && anchors[anchors.length - 1].line === line) continue;
    anchors.push({ line, top: (deferred ?? el).getBoundingClientRect().top - base });
  }
  return anchors;
}

/**
 * The scroll offset for editor line `p` (fractional): interpolated between the last anchor at or
 * before it and the next one, or the end anchor past the last. Never negative.
 */
export function scrollTopForLine(anchors: readonly LineAnchor[], p: number, end?: LineAnchor | null): number {
  if (!anchors.length) return 0;
  let lo = 0;
  let hi = anchors.length - 1;
  let i = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (anchors[mid].line <= p) {
      i = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (i < 0) {
    const first = anchors[0];
    if (first.line <= 0) return 0;
    return Math.max(0, first.top * clamp(p / first.line, 0, 1));
  }
  const cur = anchors[i];
  let next: LineAnchor | undefined = anchors[i + 1];
  if (!next && end && end.line > cur.line) next = end;
  if (!next) return Math.max(0, cur.top);
  const span = next.line - cur.line;
  if (span <= 0) return Math.max(0, cur.top);
  const t = clamp((p - cur.line) / span, 0, 1);
  return Math.max(0, cur.top + (next.top - cur.top) * t);
}

/**
 * The mapped offset for a position between the ends, with the tail blend: over the last share of
 * the editor's range the preview eases into its own end, so both reach the bottom together.
 * `maxScroll` may be given as a function: it is then read only when the position needs the end.
 */
export function mappedScrollTop(anchors: readonly LineAnchor[], pos: ScrollPosition, maxScroll: number | (() => number)): number {
  let max: number | undefined;
  const readMax = () => (max ??= typeof maxScroll === 'number' ? maxScroll : maxScroll());
  const end =
    pos.endPosition > 0
      ? {
          line: pos.endPosition,
          get top() {
            return readMax();
          },
        }
      : null;
  let target = scrollTopForLine(anchors, pos.position, end);
  if (pos.endPosition > 0) {
    const f = clamp(pos.position / pos.endPosition, 0, 1);
    if (f > 1 - TAIL_SHARE) {
      const s = (f - (1 - TAIL_SHARE)) / TAIL_SHARE;
      const w = s * s * (3 - 2 * s);
      target += (readMax() - target) * w;
    }
  }
  return target;
}

/** Anchors measured once per article and layout; null means "measure on the next follow". */
export interface AnchorCache {
  anchors: LineAnchor[] | null;
  /** Gives the anchors of the scroller's article when it knows them better than a walk over it. */
  collect?: (scroller: HTMLElement) => LineAnchor[];
}

/** One follow step: moves the article scroller to where the editor's position maps. */
export function followEditorScroll(scroller: HTMLElement, pos: ScrollPosition, cache: AnchorCache): void {
  // The editor at its end wins over everything else, even over being at its top as well.
  if (pos.atBottom) {
    scroller.scrollTop = scroller.scrollHeight;
    return;
  }
  if (pos.atTop) {
    if (scroller.scrollTop !== 0) scroller.scrollTop = 0;
    return;
  }
  if (!cache.anchors || !cache.anchors.length) cache.anchors = (cache.collect ?? collectLineAnchors)(scroller);
  const anchors = cache.anchors;
  if (!anchors.length) return;
  // The article's height lays out all of it that changed: it is read only near the end.
  const target = mappedScrollTop(anchors, pos, () => Math.max(0, scroller.scrollHeight - scroller.clientHeight));
  if (Math.abs(scroller.scrollTop - target) < MIN_SCROLL_STEP) return;
  scroller.scrollTop = target;
}
