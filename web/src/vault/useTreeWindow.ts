// The part of a long tree that is in the page: it follows the tree body's scrolling and height,
// and keeps the row being renamed or dragged in the page however far it scrolls.
import { useLayoutEffect, useRef, useState } from 'react';
import type { TreeRow } from './treeRows';
import { rowRuns, WINDOW_STEP_PX, type RowRun } from './treeWindow';

export function useTreeWindow(rows: readonly TreeRow[], pinnedPaths: readonly (string | null | undefined)[]) {
  const bodyRef = useRef<HTMLDivElement>(null);
  // Until the body is measured (right after the screen's first layout), the window's height stands
  // in for its own: a long list is never put into the page whole first.
  const [view, setView] = useState(() => ({ top: 0, height: typeof window === 'undefined' ? 0 : window.innerHeight }));
  useLayoutEffect(() => {
    const el = bodyRef.current;
    if (!el) return;
    // Scrolling re-renders the tree only when the view has moved by a step of rows.
    const read = () => {
      const top = Math.floor(el.scrollTop / WINDOW_STEP_PX) * WINDOW_STEP_PX;
      const height = el.clientHeight;
      setView((v) => (v.top === top && v.height === height ? v : { top, height }));
    };
    el.addEventListener('scroll', read, { passive: true });
    // The observer's first report, right after the screen's first layout, is the first reading:
    // reading here would lay out the whole screen in the middle of its mount.
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(read);
    if (observer) observer.observe(el);
    else read();
    return () => {
      el.removeEventListener('scroll', read);
      observer?.disconnect();
    };
  }, []);
  const pinned: number[] = [];
  const wanted = pinnedPaths.filter((p): p is string => typeof p === 'string');
  if (wanted.length > 0)
    rows.forEach((r, i) => {
      if (wanted.includes(r.entry.path)) pinned.push(i);
    });
  const shown: RowRun[] = rowRuns(rows.length, view.top, view.height, pinned);
  const windowed = shown.length > 1 || shown[0].start > 0 || shown[0].end < rows.length;
  return { bodyRef, shown, windowed };
}
