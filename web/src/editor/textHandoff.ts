// Hands the editor's text to the workspace model after the user's edits. A short document is
// handed over at once; a long one (making one string of it, and everything the model's new text
// sets off, costs more than the keystroke itself) once typing pauses, the last of a burst of edits
// only. Whatever reads the model first takes a pending edit over: a new value for the editor, a
// click, a save, the page going away.
import type { ChangeSet, Text } from '@codemirror/state';
import { SCAN_AT_ONCE_CHARS } from '../common';

/**
 * Where the text of one draft's edits goes, with the document it was made of. Edits for the same
 * draft must come with the same target: a different one hands the pending edit over first.
 */
export type TextTarget = (text: string, doc: Text) => void;

/** An edit as the editor made it: the document before it, and its changes. */
export interface DocEdit {
  before: Text;
  changes: ChangeSet;
}

export interface TextHandoff {
  /**
   * The user changed the document to `doc`; its text is for `to` (the draft it was made in). Says
   * whether the text waits to be handed over. With the `edit` that made it, the text is made from
   * the last one known by its changes.
   */
  changed(doc: Text, to: TextTarget, edit?: DocEdit): boolean;
  /** `text` is the text of `doc` (the editor was given it): the next edits' text is made from it. */
  know(doc: Text, text: string): void;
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

/** `text` with `changes` applied, made as one string (a draft of megabytes is copied, never walked piece by piece). */
function applied(text: string, changes: ChangeSet): string {
  const parts: string[] = [];
  let at = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    parts.push(text.slice(at, fromA), inserted.toString());
    at = toA;
  });
  parts.push(text.slice(at));
  return parts.join('');
}

export function createTextHandoff(schedule: Schedule = afterTypingPause): TextHandoff {
  let pending: { doc: Text; to: TextTarget } | null = null;
  let cancel: (() => void) | null = null;
  // The last text known, and the changes since, up to the document `upTo`. The
  // editor's own string of a long document is put together line by line, and every later reading
  // of it (the render's comparison with the text before, the save) walks those pieces first, for
  // seconds at tens of megabytes; made from the text before by its changes it is one string.
  let known: { text: string; since: ChangeSet | null; upTo: Text } | null = null;

  function textOf(doc: Text): string {
    const text = known && known.upTo === doc ? (known.since ? applied(known.text, known.since) : known.text) : doc.toString();
    known = { text, since: null, upTo: doc };
    return text;
  }

  function carry(doc: Text, edit: DocEdit | undefined) {
    if (!known || !edit || edit.before !== known.upTo) {
      known = null;
      return;
    }
    known.since = known.since ? known.since.compose(edit.changes) : edit.changes;
    known.upTo = doc;
  }

  function flush(): boolean {
    cancel?.();
    cancel = null;
    const edit = pending;
    if (!edit) return false;
    pending = null;
    edit.to(textOf(edit.doc), edit.doc);
    return true;
  }

  return {
    changed(doc, to, edit) {
      // An edit still pending for another draft goes to that draft first.
      if (pending && pending.to !== to) flush();
      carry(doc, edit);
      if (doc.length < SCAN_AT_ONCE_CHARS) {
        cancel?.();
        cancel = null;
        pending = null;
        to(textOf(doc), doc);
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
    know(doc, text) {
      known = { text, since: null, upTo: doc };
    },
  };
}
