// The time one remote image may take to arrive. Without it an image host that stalls, or sends
// its answer a byte at a time, keeps a copy or a publish waiting for good.
import { imageTexts } from './copyTexts';

/** The answer's head and its whole body together. */
export const REMOTE_IMAGE_TIME_LIMIT_MS = 60_000;

/**
 * Runs `fetch` with a signal that aborts once `limitMs` have passed; a failure that abort caused
 * rejects with an error naming the image.
 */
export async function withImageTimeLimit<T>(
  url: string,
  fetch: (signal: AbortSignal) => Promise<T>,
  limitMs = REMOTE_IMAGE_TIME_LIMIT_MS,
): Promise<T> {
  const own = new AbortController();
  const timer = setTimeout(() => own.abort(), limitMs);
  try {
    return await fetch(own.signal);
  } catch (err) {
    if (own.signal.aborted) throw new Error(imageTexts.timedOut(url, Math.ceil(limitMs / 1000)));
    throw err;
  } finally {
    clearTimeout(timer);
  }
}
