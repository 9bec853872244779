// Keeps the conversation log at its end while the reader is near it.
//
// Whether the log sticks to its end is decided where a scroll leaves it, whatever made the scroll
// (a wheel, a key, the scroll bar, find in page, an assistive tool), as long as the log did not
// scroll itself: under FOLLOW_SLACK_PX from the end it sticks, that far or farther it stays where
// it was left. A change that leaves the log under FOLLOW_SLACK_PX from its end sticks it too, with
// or without a scroll: a view made taller moves the end closer and reports no scroll. A change
// never unsticks it: the log's pieces are laid out late, each standing in at a guessed height
// until it is shown, so one piece coming in can move the end by any amount without anyone having
// scrolled. While stuck, every change of the content's or the view's size brings the log back to
// its end.
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

/** How far from its end a scroll may leave the log for new output to bring it back. */
export const FOLLOW_SLACK_PX = 96;

function gapBelow(el: HTMLElement): number {
  return el.scrollHeight - el.scrollTop - el.clientHeight;
}

/** `jumpKey` changes whenever the log must jump to its end (another session, tool, visibility). */
export function useFollowLog(ref: RefObject<HTMLElement | null>, jumpKey: string, shown: boolean) {
  const stuck = useRef(true);
  /** Where the log last scrolled itself to, until the scroll event that reports it. */
  const ownTop = useRef<number | null>(null);
  /** The position the last scroll left, to tell a scroll towards the end from one away from it. */
  const lastTop = useRef(0);

  useLayoutEffect(() => {
    stuck.current = true;
    if (ref.current) scrollToEnd(ref.current, ownTop, lastTop);
  }, [ref, jumpKey]);

  useEffect(() => {
    const el = ref.current;
    if (!el || !shown) return undefined;
    const pin = () => {
      const gap = gapBelow(el);
      if (gap < FOLLOW_SLACK_PX) stuck.current = true;
      if (stuck.current && gap >= 1) scrollToEnd(el, ownTop, lastTop);
    };
    const onScroll = () => {
      const top = el.scrollTop;
      const own = top === ownTop.current;
      const towardsEnd = top > lastTop.current;
      ownTop.current = null;
      lastTop.current = top;
      if (own) return;
      if (gapBelow(el) < FOLLOW_SLACK_PX) stuck.current = true;
      // A scroll towards the end leaves the log no farther from it than it was: when the end is far
      // now, the content grew as it scrolled (the engine keeps the text in view where a piece
      // above it grows), which a stuck log follows.
      else if (stuck.current && towardsEnd) pin();
      else stuck.current = false;
    };

    // Content that comes in, content whose laid-out size replaces its stand-in, and a view resized
    // with the panel or the window all move the end.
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
    el.addEventListener('scroll', onScroll, { passive: true });
    lastTop.current = el.scrollTop;
    pin();
    return () => {
      mutated.disconnect();
      resized?.disconnect();
      el.removeEventListener('scroll', onScroll);
    };
  }, [ref, shown]);
}

/** Scrolls to the end and remembers where that left the log, when it moved. */
function scrollToEnd(el: HTMLElement, ownTop: { current: number | null }, lastTop: { current: number }) {
  const before = el.scrollTop;
  el.scrollTop = el.scrollHeight;
  const top = el.scrollTop;
  if (top !== before) ownTop.current = top;
  lastTop.current = top;
}
