// Where the editor is scrolled, in lines, for the preview to follow.
import type { EditorView } from '@codemirror/view';
import type { ScrollPosition } from './scrollSync';

export interface ScrollMetrics {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

/** The position for the given scroller metrics; lineAt maps a scroll offset to a fractional line. */
export function scrollPositionOf(m: ScrollMetrics, lineAt: (height: number) => number): ScrollPosition {
  const maxScroll = m.scrollHeight - m.clientHeight;
  const position = lineAt(m.scrollTop);
  return {
    position,
    endPosition: maxScroll > 0 ? lineAt(maxScroll) : position,
    atTop: m.scrollTop <= 2,
    atBottom: maxScroll > 0 && m.scrollTop >= maxScroll - 2,
  };
}

/** The 0-based line at a scroll offset plus the fraction of its block above that offset. */
export function fractionalLine(view: EditorView, height: number): number {
  const h = Math.max(0, height - view.documentPadding.top);
  const block = view.lineBlockAtHeight(h);
  const line = view.state.doc.lineAt(block.from).number - 1;
  if (block.height <= 0) return line;
  return line + Math.min(1, Math.max(0, (h - block.top) / block.height));
}

export function editorScrollPosition(view: EditorView): ScrollPosition {
  return scrollPositionOf(view.scrollDOM, (h) => fractionalLine(view, h));
}
