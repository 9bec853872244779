// The saving mark follows typing, not the autosave: on for a short while after every change of
// the active draft's text, and when another draft is opened. A long draft's text reaches the
// Workspace only when typing pauses, so the editor also tells of each edit as it is made.
import { useCallback, useEffect, useRef, useState } from 'react';

export const SAVING_MARK_MS = 700;

/** Tells of each of the user's edits as it is made, before its text arrives. */
export interface EditPulse {
  pulse(): void;
  listen(listener: () => void): () => void;
}

export function createEditPulse(): EditPulse {
  const listeners = new Set<() => void>();
  return {
    pulse: () => listeners.forEach((listener) => listener()),
    listen(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useSavingMark(text: string, draftId: string, edits?: EditPulse): boolean {
  const [saving, setSaving] = useState(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  /** An edit put the mark on before its text came: that text's arrival is no new change. */
  const ahead = useRef(false);
  const shownDraft = useRef(draftId);

  const turnOn = useCallback(() => {
    setSaving(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      ahead.current = false;
      setSaving(false);
    }, SAVING_MARK_MS);
  }, []);

  useEffect(
    () =>
      edits?.listen(() => {
        ahead.current = true;
        turnOn();
      }),
    [edits, turnOn],
  );

  useEffect(() => {
    const sameDraft = shownDraft.current === draftId;
    shownDraft.current = draftId;
    if (ahead.current && sameDraft) {
      ahead.current = false;
      return;
    }
    ahead.current = false;
    turnOn();
  }, [text, draftId, turnOn]);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return saving;
}
