// Keeps the conversation log at its end until the reader scrolls away from it.
//
// Whether the log sticks to its end is the reader's own choice, taken from what they do (a wheel
// or key that scrolls up, dragging the scroll bar or the page away from the end; scrolling back
// to the end sticks again), never from where a change left the log: the log's pieces are laid out
// late, each standing in at a guessed height until it is shown, so one piece coming in can move
// the end by any amount without the reader having moved at all.
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

/** How close to its end a log the reader scrolled counts as at its end. */
export const STICK_SLACK_PX = 4;

/** Keys that scroll a focused log up, away from its end. */
const UP_KEYS = new Set(['ArrowUp', 'PageUp', 'Home']);

function toEnd(el: HTMLElement) {
  el.scrollTop = el.scrollHeight;
}

function atEnd(el: HTMLElement): boolean {
  return el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_SLACK_PX;
}

function canScrollUp(el: HTMLElement): boolean {
  return el.scrollTop > 0;
}

/** `jumpKey` changes whenever the log must jump to its end (another session, tool, visibility). */
export function useFollowLog(ref: RefObject<HTMLElement | null>, jumpKey: string, shown: boolean) {
  const stuck = useRef(true);

  useLayoutEffect(() => {
    stuck.current = true;
    if (ref.current) toEnd(ref.current);
  }, [ref, jumpKey]);

  useEffect(() => {
    const el = ref.current;
    if (!el || !shown) return undefined;
    const pin = () => {
      if (stuck.current && !atEnd(el)) toEnd(el);
    };
    // A pointer held on the log itself (its scroll bar, not its text) or a finger on it: a scroll
    // meanwhile is the reader's.
    let held = false;

    const onWheel = (e: WheelEvent) => {
      if (e.deltaY < 0 && canScrollUp(el)) stuck.current = false;
    };
    const onKey = (e: KeyboardEvent) => {
      const up = UP_KEYS.has(e.key) || (e.key === ' ' && e.shiftKey);
      if (up && canScrollUp(el)) stuck.current = false;
    };
    const onHold = (e: Event) => {
      if (e.type === 'touchstart' || e.target === el) held = true;
    };
    const onLetGo = () => {
      held = false;
    };
    const onScroll = () => {
      if (atEnd(el)) stuck.current = true;
      else if (held) stuck.current = false;
      else pin();
    };

    // Content that comes in, and content whose laid-out size replaces its stand-in, both move the end.
    const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(pin);
    resized?.observe(el);
    for (const child of el.children) resized?.observe(child);
    const mutated = new MutationObserver((records) => {
      for (const record of records) {
        if (record.target !== el) continue;
        for (const node of record.addedNodes) if (node instanceof Element) resized?.observe(node);
        for (const node of record.removedNodes) if (node instanceof Element) resized?.unobserve(node);
      }
      pin();
    });
    mutated.observe(el, { childList: true, subtree: true, characterData: true });

    el.addEventListener('wheel', onWheel, { passive: true });
    el.addEventListener('keydown', onKey);
    el.addEventListener('pointerdown', onHold);
    el.addEventListener('touchstart', onHold, { passive: true });
    el.addEventListener('scroll', onScroll, { passive: true });
    window.addEventListener('pointerup', onLetGo);
    window.addEventListener('pointercancel', onLetGo);
    window.addEventListener('touchend', onLetGo);
    window.addEventListener('touchcancel', onLetGo);
    pin();
    return () => {
      mutated.disconnect();
      resized?.disconnect();
      el.removeEventListener('wheel', onWheel);
      el.removeEventListener('keydown', onKey);
      el.removeEventListener('pointerdown', onHold);
      el.removeEventListener('touchstart', onHold);
      el.removeEventListener('scroll', onScroll);
      window.removeEventListener('pointerup', onLetGo);
      window.removeEventListener('pointercancel', onLetGo);
      window.removeEventListener('touchend', onLetGo);
      window.removeEventListener('touchcancel', onLetGo);
    };
  }, [ref, shown]);
}
