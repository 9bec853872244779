// The saving mark follows typing, not the autosave: on for a short while after every change of
// the active draft's text, and when another draft is opened.
import { useEffect, useRef, useState } from 'react';

export const SAVING_MARK_MS = 700;

export function useSavingMark(text: string, draftId: string): boolean {
  const [saving, setSaving] = useState(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    setSaving(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setSaving(false);
    }, SAVING_MARK_MS);
  }, [text, draftId]);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return saving;
}
