// When the pane's editor is made and put in the page. A short text's editor is made with the pane,
// apart from the page, and put in once the rest of the screen has read its sizes: made in place,
// the editor reads the page's selection as it starts, which lays out the whole screen just put in,
// and every later reading of a size in the mount lays out its lines again. A long text is split
// into lines in a task after the screen's first paint, and its editor made and put in in the task
// after that: in the mount, the two would hold the page for as long as the rest of the screen
// together.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { EditorState, type Extension } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { afterNextPaint } from '../common';

/** Texts at least this long get their editor in tasks after the screen's first paint. */
export const MAKE_LATER_CHARS = 200_000;

/** How the pane makes its editor and takes it down again. */
export interface EditorMaking {
  extensions: Extension;
  /** Makes the editor of `state`, which holds `value`, the text of the draft `draftId`. */
  make(state: EditorState, value: string, draftId: string): EditorView;
  /** Takes down the editor `make` made. */
  unmake(view: EditorView): void;
}

export interface DeferredEditor {
  /** Editors made so far: what acts on the editor runs again once one made later is there. */
  made: number;
  /**
   * Runs `op` on the editor and gives the editor the focus. Asked before the editor is in the page,
   * `op` waits until it is there and holds the model's text; it is dropped when another draft is
   * shown by then.
   */
  act(op: (view: EditorView) => unknown): void;
}

interface Asked {
  op: (view: EditorView) => unknown;
  draftId: string;
}

/**
 * Makes the editor with what `start` gives (anew when `start` changes) for the text `shown` holds
 * then, sets `viewRef` to it while it lives, and puts it into the host.
 */
export function useDeferredEditor(
  hostRef: RefObject<HTMLElement | null>,
  viewRef: RefObject<EditorView | null>,
  shown: RefObject<{ value: string; draftId: string }>,
  start: () => EditorMaking,
): DeferredEditor {
  const [made, setMade] = useState(0);
  const asked = useRef<Asked[]>([]);

  useLayoutEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const making = start();
    let view: EditorView | null = null;
    const make = (state: EditorState, value: string, draftId: string) => {
      view = making.make(state, value, draftId);
      viewRef.current = view;
      return view;
    };
    let cancelMake = () => {};
    const first = shown.current;
    if (first.value.length < MAKE_LATER_CHARS) {
      make(EditorState.create({ doc: first.value, extensions: making.extensions }), first.value, first.draftId);
    } else {
      // What the model gives meanwhile, a jump included, and what the user asks of the editor
      // meanwhile apply once the editor is there.
      cancelMake = afterNextPaint(() => {
        const { value, draftId } = shown.current;
        const state = EditorState.create({ doc: value, extensions: making.extensions });
        const timer = setTimeout(() => {
          host.appendChild(make(state, value, draftId).dom);
          setMade((n) => n + 1);
        }, 0);
        cancelMake = () => clearTimeout(timer);
      });
    }
    return () => {
      cancelMake();
      if (!view) return;
      making.unmake(view);
      viewRef.current = null;
    };
  }, [hostRef, viewRef, shown, start]);

  // After the layout effects of the whole screen, where its panes read their sizes.
  useEffect(() => {
    const view = viewRef.current;
    const host = hostRef.current;
    if (view && host && view.dom.parentNode !== host) host.appendChild(view.dom);
  }, [hostRef, viewRef, start]);

  // The pane's own layout effects have given the new editor the model's latest text by now.
  useEffect(() => {
    const view = viewRef.current;
    if (!view || asked.current.length === 0) return;
    const { draftId } = shown.current;
    const ops = asked.current.splice(0).filter((a) => a.draftId === draftId);
    if (ops.length === 0) return;
    for (const { op } of ops) op(view);
    view.focus();
  }, [viewRef, shown, made]);

  const act = useCallback(
    (op: (view: EditorView) => unknown) => {
      const view = viewRef.current;
      if (view && asked.current.length === 0) {
        op(view);
        view.focus();
      } else asked.current.push({ op, draftId: shown.current.draftId });
    },
    [viewRef, shown],
  );

  return { made, act };
}
