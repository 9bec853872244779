// Whole-text work (counting characters, collecting image references, listing headings) kept off
// the keystroke path: a value the work is done on follows the live one at once while that is cheap
// or when something other than typing changed it, and otherwise once typing has paused.
import { useEffect, useState } from 'react';

/** Texts shorter than this are worked on at every keystroke: the scan costs well under a frame. */
export const SCAN_AT_ONCE_CHARS = 100_000;
/** The pause in typing after which a long text is worked on again. */
export const IDLE_MS = 250;

/**
 * The value the work should be done on: `value` itself when `atOnce(held)` says so, else the value
 * held since the last pause, which catches up IDLE_MS after the last change.
 */
export function useIdleValue<T>(value: T, atOnce: (held: T) => boolean): T {
  const [held, setHeld] = useState(value);
  const now = held !== value && atOnce(held);
  // Taking the value during render (not in an effect) re-runs only this component, before its children.
  if (now) setHeld(value);
  useEffect(() => {
    if (held === value) return;
    const timer = setTimeout(() => setHeld(value), IDLE_MS);
    return () => clearTimeout(timer);
  }, [held, value]);
  return now ? value : held;
}
