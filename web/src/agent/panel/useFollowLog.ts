// Keeps the conversation log at its end while the reader is near it.
import { useEffect, useLayoutEffect, type RefObject } from 'react';

export const FOLLOW_SLACK_PX = 96;

function toEnd(el: HTMLElement) {
  el.scrollTop = el.scrollHeight;
}

/** `jumpKey` changes whenever the log must jump to its end (another session, tool, visibility). */
export function useFollowLog(ref: RefObject<HTMLElement | null>, jumpKey: string, shown: boolean) {
  useLayoutEffect(() => {
    if (ref.current) toEnd(ref.current);
  }, [ref, jumpKey]);

  useEffect(() => {
    const el = ref.current;
    if (!el || !shown) return undefined;
    const observer = new MutationObserver(() => {
      if (el.scrollHeight - el.scrollTop - el.clientHeight < FOLLOW_SLACK_PX) toEnd(el);
    });
    observer.observe(el, { childList: true, subtree: true, characterData: true });
    return () => observer.disconnect();
  }, [ref, shown]);
}
