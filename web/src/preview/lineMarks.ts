// The line marks of the article's pieces, noted once when a piece is built. The scroll mapping
// reads them from here: walking and measuring every marked element of a long article on each
// follow step costs seconds, while a step needs the lines of all and the offsets of two or three.
import { RELATIVE_LINE } from '../render';
import { DEFERRED_ATTR, DEFERRED_SELECTOR } from './deferredLayout';
import type { LineAnchor } from './scrollMapping';

/** One element of a built piece that carries a readable line mark. */
export interface LineMark {
  el: Element;
  /**
   * The mark's value less the piece's base: the piece's base moves, this does not. A mark the
   * draft's own HTML wrote otherwise than the renderer does is its value as written instead.
   */
  rel: number;
  /** Whether the mark is relative, to be written as the piece's base and `rel`. */
  relative: boolean;
  /** The piece's top-level element that holds it (itself, at the top). */
  top: Element;
  /** A mark of deferred layout that the draft's own HTML wrote on it or around it: it stays. */
  own: Element | null;
}

/** What the anchors are read from: a piece's marks, and the base they are relative to. */
export interface MarkedPiece {
  base: number;
  marks: readonly LineMark[];
}

/**
 * The marks of a piece's nodes as built, before they are given their base or a layout mark of our
 * own, in document order: those that read as a number, the relative ones to be written still
 * (none in a piece kept `asWritten`).
 */
export function lineMarksOf(nodes: readonly Node[], asWritten = false): LineMark[] {
  const out: LineMark[] = [];
  const note = (el: Element, top: Element) => {
    const value = el.getAttribute('data-line') ?? '';
    const relative = !asWritten && value.startsWith(RELATIVE_LINE);
    const rel = Number(relative ? value.slice(RELATIVE_LINE.length) : value);
    if (Number.isFinite(rel)) out.push({ el, rel, relative, top, own: el.closest(DEFERRED_SELECTOR) });
  };
  for (const node of nodes) {
    if (node.nodeType !== 1) continue;
    const top = node as Element;
    if (top.hasAttribute('data-line')) note(top, top);
    for (const el of Array.from(top.querySelectorAll('[data-line]'))) note(el, top);
  }
  return out;
}

/** An anchor whose offset is measured the first time it is read. */
class MeasuredAnchor implements LineAnchor {
  readonly line: number;
  #target: Element;
  #origin: () => number;
  #top: number | undefined;

  constructor(line: number, target: Element, origin: () => number) {
    this.line = line;
    this.#target = target;
    this.#origin = origin;
  }

  get top(): number {
    // The origin is read with the element, at the same scroll: the preview may have scrolled
    // since the anchors were made or since another was measured.
    this.#top ??= this.#target.getBoundingClientRect().top - this.#origin();
    return this.#top;
  }
}

/**
 * The anchors that `collectLineAnchors(scroller)` gives for an article made of `pieces` (and
 * nothing else marked in the scroller), with the same lines and the same elements measured, each
 * measured only when the mapping reads it.
 */
export function piecesLineAnchors(scroller: Element, pieces: readonly MarkedPiece[]): LineAnchor[] {
  // Where the scroller's content starts, in the viewport as it is now: a value kept from an
  // earlier read would be off by however far the preview scrolled in between.
  const originTop = () => scroller.getBoundingClientRect().top - scroller.scrollTop;
  const anchors: LineAnchor[] = [];
  let lastDeferred: Element | null = null;
  let lastLine = NaN;
  let top: Element | null = null;
  let topDeferred = false;
  for (const piece of pieces) {
    for (const mark of piece.marks) {
      if (mark.top !== top) {
        top = mark.top;
        topDeferred = top.hasAttribute(DEFERRED_ATTR);
      }
      // The nearest marked element around it: the draft's own mark sits inside (or on) the piece.
      const deferred = mark.own ?? (topDeferred ? top : null);
      if (deferred && deferred === lastDeferred) continue;
      lastDeferred = deferred;
      const line = mark.relative ? mark.rel + piece.base : mark.rel;
      if (line === lastLine) continue;
      lastLine = line;
      anchors.push(new MeasuredAnchor(line, deferred ?? mark.el, originTop));
    }
  }
  return anchors;
}
