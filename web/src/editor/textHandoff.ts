// Hands the editor's text to the workspace model after the user's edits. A short document is
// handed over at once; a long one (making one string of it, and everything the model's new text
// sets off, costs more than the keystroke itself) once typing pauses, the last of a burst of edits
// only. Whatever reads the model first takes a pending edit over: a new value for the editor, a
// click, a save, the page going away.
import type { Text } from '@codemirror/state';
import { SCAN_AT_ONCE_CHARS } from '../common';

/**
 * Where the text of one draft's edits goes, with the document it was made of. Edits for the same
 * draft must come with the same target: a different one hands the pending edit over first.
 */
export type TextTarget = (text: string, doc: Text) => void;

export interface TextHandoff {
  /**
   * The user changed the document to `doc`; its text is for `to` (the draft it was made in). Says
   * whether the text waits to be handed over.
   */
  changed(doc: Text, to: TextTarget): boolean;
  /** Hands a pending edit over now; says whether there was one. */
  flush(): boolean;
}

/** Schedules `run` and returns what cancels it. */
export type Schedule = (run: () => void) => () => void;

/**
 * The pause in typing after which a long document's text is handed over, in ms: longer than the
 * gap between the keys of a burst of typing, short enough that the preview and the head line
 * follow soon after.
 */
export const HANDOFF_PAUSE_MS = 150;

/** Runs `run` once typing has paused: each new edit schedules it again. */
export function afterTypingPause(run: () => void): () => void {
  const timer = setTimeout(run, HANDOFF_PAUSE_MS);
  return () => clearTimeout(timer);
}

export function createTextHandoff(schedule: Schedule = afterTypingPause): TextHandoff {
  let pending: { doc: Text; to: TextTarget } | null = null;
  let cancel: (() => void) | null = null;

  function flush(): boolean {
    cancel?.();
    cancel = null;
    const edit = pending;
    if (!edit) return false;
    pending = null;
    edit.to(edit.doc.toString(), edit.doc);
    return true;
  }

  return {
    changed(doc, to) {
      // An edit still pending for another draft goes to that draft first.
      if (pending && pending.to !== to) flush();
      if (doc.length < SCAN_AT_ONCE_CHARS) {
        cancel?.();
        cancel = null;
        pending = null;
        to(doc.toString(), doc);
        return false;
      }
      pending = { doc, to };
      cancel?.();
      cancel = schedule(() => {
        cancel = null;
        flush();
      });
      return true;
    },
    flush,
  };
}
