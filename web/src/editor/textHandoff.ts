// Hands the editor's text to the workspace model after the user's edits. A short document is
// handed over at once; a long one (making one string of it costs more than the keystroke itself)
// once the keystroke is on the screen, the last of a burst of edits only. Whatever reads the model
// first takes a pending edit over: a new value for the editor, a click, the page going away.
import type { Text } from '@codemirror/state';
import { SCAN_AT_ONCE_CHARS } from './useIdleValue';

export type TextTarget = (text: string) => void;

export interface TextHandoff {
  /** The user changed the document to `doc`; its text is for `to` (the draft it was made in). */
  changed(doc: Text, to: TextTarget): void;
  /** Hands a pending edit over now; says whether there was one. */
  flush(): boolean;
}

/** The longest a pending edit waits when no frame comes (a hidden window draws none), in ms. */
export const HANDOFF_LATEST_MS = 100;

/** Runs `run` once, right after the next frame or after HANDOFF_LATEST_MS, whichever is first. */
export function afterNextFrame(run: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    clearTimeout(fallback);
    run();
  };
  const fallback = setTimeout(once, HANDOFF_LATEST_MS);
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(once, 0));
}

export function createTextHandoff(schedule: (run: () => void) => void = afterNextFrame): TextHandoff {
  let pending: { doc: Text; to: TextTarget } | null = null;
  let scheduled = false;

  function flush(): boolean {
    const edit = pending;
    if (!edit) return false;
    pending = null;
    edit.to(edit.doc.toString());
    return true;
  }

  return {
    changed(doc, to) {
      // An edit still pending for another draft goes to that draft first.
      if (pending && pending.to !== to) flush();
      if (doc.length < SCAN_AT_ONCE_CHARS) {
        pending = null;
        to(doc.toString());
        return;
      }
      pending = { doc, to };
      if (scheduled) return;
      scheduled = true;
      schedule(() => {
        scheduled = false;
        flush();
      });
    },
    flush,
  };
}
