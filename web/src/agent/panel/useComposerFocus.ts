// Focus requests for the composer (a quick action, a seed), kept until the composer can take them.
import { useCallback, useEffect, useState, type RefObject } from 'react';

/**
 * A panel created by a seed mounts with the tool still being probed, and a disabled text area
 * refuses focus: a request waits until `ready`, and is dropped when the tool is `missing`.
 */
export function useComposerFocus(
  textArea: RefObject<HTMLTextAreaElement | null>,
  ready: boolean,
  missing: boolean,
): (toEnd: boolean) => void {
  const [wanted, setWanted] = useState<{ toEnd: boolean } | null>(null);
  const focusComposer = useCallback((toEnd: boolean) => setWanted({ toEnd }), []);

  useEffect(() => {
    if (!wanted || !ready) return;
    setWanted(null);
    if (missing) return;
    // The next turn of the event loop, so a click that asked for it has finished with the focus.
    setTimeout(() => {
      const el = textArea.current;
      if (!el) return;
      el.focus();
      if (wanted.toEnd) {
        el.setSelectionRange(el.value.length, el.value.length);
        el.scrollTop = el.scrollHeight;
      }
    }, 0);
  }, [textArea, wanted, ready, missing]);

  return focusComposer;
}
