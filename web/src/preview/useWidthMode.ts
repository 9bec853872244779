// The pane's width mode (the drawn phone or the desktop window), measured when the pane resizes and
// whenever `resizeKey` changes.
import { useLayoutEffect, useRef, useState } from 'react';
import { widthModeOf, type WidthMode } from './widthMode';

export function useWidthMode(rootRef: { readonly current: HTMLElement | null }, resizeKey: string): WidthMode {
  const [widthMode, setWidthMode] = useState<WidthMode>('phone');
  const measure = useRef(() => {
    const el = rootRef.current;
    if (el) setWidthMode(widthModeOf(el.getBoundingClientRect().width));
  }).current;

  useLayoutEffect(() => {
    const el = rootRef.current;
    measure();
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measure());
    observer.observe(el);
    return () => observer.disconnect();
  }, [rootRef, measure]);

  useLayoutEffect(() => {
    measure();
  }, [resizeKey, measure]);
  return widthMode;
}
