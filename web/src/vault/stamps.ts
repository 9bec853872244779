// When a file on disk is another version than the one the page holds: its time moved by more
// than 1 ms, or, where both sides carry a stamp, the stamps differ (a file renamed over it, or
// one rewritten with its old time put back). A side without a stamp leaves the time to decide.
import type { FileStamp } from './types';

/** A file counts as changed on disk when its time differs from ours by more than this. */
export const RELOAD_THRESHOLD_MS = 1;

/** Whether the file's time moved by more than RELOAD_THRESHOLD_MS: another version, whatever its text. */
export function timeMoved(disk: { updatedAt: number }, held: { updatedAt: number }): boolean {
  return Math.abs(disk.updatedAt - held.updatedAt) > RELOAD_THRESHOLD_MS;
}

export function changedOnDisk(
  disk: { updatedAt: number; stamp?: FileStamp },
  held: { updatedAt: number; stamp?: FileStamp },
): boolean {
  if (timeMoved(disk, held)) return true;
  return disk.stamp !== undefined && held.stamp !== undefined && disk.stamp !== held.stamp;
}

/** The record without its stamp: what it was read from no longer holds it under that name. */
export function withoutStamp<T extends { stamp?: FileStamp }>(record: T): T {
  if (record.stamp === undefined) return record;
  const copy = { ...record };
  delete copy.stamp;
  return copy;
}
