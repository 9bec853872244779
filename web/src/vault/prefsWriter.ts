// The workspace preferences: laid over the defaults when loaded, and written whole a moment after
// the last change, so that a burst of changes costs one write.
import * as cmd from './commands';
import type { VaultStore } from './store';
import type { VaultPrefs } from './types';

export const PREFS_WRITE_MS = 300;

export const defaultPrefs: VaultPrefs = Object.freeze({
  themeId: 'classic',
  densityId: 'standard',
  linkFootnotes: false,
  activeId: null,
}) as VaultPrefs;

/** The stored preferences laid over the defaults; known keys of the wrong type keep the default. */
export function mergePrefs(stored: unknown): VaultPrefs {
  const prefs: VaultPrefs = { ...defaultPrefs };
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return prefs;
  for (const [key, value] of Object.entries(stored as Record<string, unknown>)) {
    if ((key === 'themeId' || key === 'densityId') && typeof value !== 'string') continue;
    if (key === 'linkFootnotes' && typeof value !== 'boolean') continue;
    if (key === 'activeId' && value !== null && typeof value !== 'string') continue;
    prefs[key] = value;
  }
  return prefs;
}

export interface PrefsWriter {
  setPrefs(patch: Partial<VaultPrefs>): void;
  /** Writes the preferences now if a write is due; a failure is of no consequence. */
  writePending(): void;
}

export function createPrefsWriter(store: VaultStore): PrefsWriter {
  let timer: ReturnType<typeof setTimeout> | null = null;
  // The workspace the due write belongs to: a write due when another folder opens is not written
  // into that one.
  let dueFor: string | null = null;

  function writePending() {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    if (dueFor === null || dueFor !== store.data.dir) return;
    cmd.prefsWrite(dueFor, store.data.prefs).catch(() => {});
  }

  function setPrefs(patch: Partial<VaultPrefs>) {
    store.update({ prefs: { ...store.data.prefs, ...patch } });
    if (store.data.dir === null) return;
    dueFor = store.data.dir;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(writePending, PREFS_WRITE_MS);
  }

  return { setPrefs, writePending };
}
