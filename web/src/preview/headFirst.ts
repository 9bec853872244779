// Opening a long draft: the preview gets the draft's opening first, so that its first screen is
// painted at once, and the whole text once that frame is on screen.
import { useEffect, useState } from 'react';
import { articleHead } from '../render';

/** Lines in the opening rendered first: well over a screen of the article. */
export const HEAD_LINES = 200;

/**
 * The text for the preview: right after another draft was opened, the opening of the new draft's
 * `text` when it is long, rendered in the same update as the rest of the screen; from the frame
 * after that on, and for every edit, `deferred.text`, the text as the page has time to render it,
 * once it is the open draft's: the draft open before is never shown again.
 */
export function useHeadFirst(deferred: { text: string; draftId: string }, text: string, draftId: string): string {
  const [whole, setWhole] = useState(draftId);
  const opening = draftId !== whole;
  useEffect(() => {
    if (!opening) return;
    // A task queued from inside the frame's callbacks runs once that frame has been painted.
    let timer: ReturnType<typeof setTimeout> | null = null;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setWhole(draftId), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== null) clearTimeout(timer);
    };
  }, [opening, draftId]);
  if (deferred.draftId !== draftId) return articleHead(text, HEAD_LINES) || text;
  return (opening && articleHead(text, HEAD_LINES)) || deferred.text;
}
