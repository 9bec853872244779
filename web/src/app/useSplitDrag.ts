// Dragging the split bar: the editor's width follows the pointer directly, without a render;
// the percentage is stored only on release, since storing it re-renders the screen.
import { useCallback, useEffect, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { defaultSplitPct, dragSplitPct, measuredSplitPct } from './split';

interface DragRestore {
  cursor: string;
  userSelect: string;
}

export interface SplitDrag {
  onPointerDown(e: ReactPointerEvent<HTMLElement>): void;
  onDoubleClick(): void;
}

export function useSplitDrag(
  splitRef: RefObject<HTMLElement | null>,
  editorRef: RefObject<HTMLElement | null>,
  setPct: (pct: number) => void,
): SplitDrag {
  const endDrag = useRef<(() => void) | null>(null);

  const widthTo = useCallback(
    (x: number) => {
      const split = splitRef.current;
      const editor = editorRef.current;
      if (!split || !editor) return;
      const box = split.getBoundingClientRect();
      editor.style.width = `${dragSplitPct(x, box.left, box.width)}%`;
      // Apply it now, so the pane tracks the pointer frame by frame.
      void editor.offsetWidth;
    },
    [splitRef, editorRef],
  );

  const onPointerDown = useCallback(
    (e: ReactPointerEvent<HTMLElement>) => {
      if (e.button !== 0 || endDrag.current) return;
      e.preventDefault();
      const body = document.body;
      const root = document.documentElement;
      const restore: DragRestore = { cursor: body.style.cursor, userSelect: body.style.userSelect };
      body.style.cursor = 'col-resize';
      body.style.userSelect = 'none';
      root.classList.add('split-dragging');
      editorRef.current?.classList.add('no-transition');
      widthTo(e.clientX);

      const onMove = (ev: PointerEvent) => widthTo(ev.clientX);
      const finish = (store: boolean) => {
        document.removeEventListener('pointermove', onMove);
        document.removeEventListener('pointerup', onUp);
        body.style.cursor = restore.cursor;
        body.style.userSelect = restore.userSelect;
        root.classList.remove('split-dragging');
        const editor = editorRef.current;
        editor?.classList.remove('no-transition');
        endDrag.current = null;
        const split = splitRef.current;
        if (store && editor && split) {
          setPct(measuredSplitPct(editor.getBoundingClientRect().width, split.getBoundingClientRect().width));
        }
      };
      const onUp = () => finish(true);
      document.addEventListener('pointermove', onMove);
      document.addEventListener('pointerup', onUp);
      endDrag.current = () => finish(false);
    },
    [editorRef, splitRef, setPct, widthTo],
  );

  const onDoubleClick = useCallback(() => {
    const split = splitRef.current;
    const editor = editorRef.current;
    if (!split || !editor) return;
    const p = defaultSplitPct(split.getBoundingClientRect().width);
    editor.classList.add('no-transition');
    editor.style.width = `${p}%`;
    void editor.offsetWidth;
    editor.classList.remove('no-transition');
    setPct(p);
  }, [splitRef, editorRef, setPct]);

  // A screen that goes away mid-drag leaves the body and root as they were.
  useEffect(() => () => endDrag.current?.(), []);

  return { onPointerDown, onDoubleClick };
}
