// When the file tree and the image references may follow a change of the draft list at once, and
// when they wait for typing to pause: only typing in a long draft waits.
import { SCAN_AT_ONCE_CHARS } from '../common';
import type { Draft } from './types';

/** The same drafts, by id and in order (their texts may differ). */
export function sameDraftList(a: readonly Draft[], b: readonly Draft[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i].id !== b[i].id) return false;
  return true;
}

/** Whether every draft of `next` that differs from `held` is short enough to rescan at once. */
export function settledDrafts(held: readonly Draft[], next: readonly Draft[]): boolean {
  for (let i = 0; i < next.length; i++) {
    if (held[i] !== next[i] && next[i].content.length >= SCAN_AT_ONCE_CHARS) return false;
  }
  return true;
}

/** `next` when it holds the same names as `prev`, else `prev`: an unchanged set keeps its identity. */
export function sameSetOr<T>(prev: ReadonlySet<T> | null, next: Set<T>): Set<T> {
  if (!prev || prev.size !== next.size) return next;
  for (const v of next) if (!prev.has(v)) return next;
  return prev as Set<T>;
}
