// The workspace model's state and the few ways to change it, shared by its parts (saving, the
// preferences, the entry operations, following the disk): the data the page sees, the drafts by
// id, which of them are dirty, and the epoch that tells work for an earlier workspace to stop.
import { failureText } from './commands';
import { defaultPrefs } from './prefsWriter';
import type { Draft, DraftConflict, VaultData, VaultOps, VaultState } from './types';

/** An open workspace as one piece of work began with it. */
export interface OpenWorkspace {
  dir: string;
  epoch: number;
}

export interface VaultStore {
  /** The data as it stands; replaced, never changed in place, by `update`. */
  readonly data: VaultData;
  snapshot(): VaultState;
  subscribe(listener: () => void): () => void;
  update(patch: Partial<VaultData>): void;
  setError(err: unknown): void;
  /** The draft of that id, found without a search of the list. */
  draft(id: string): Draft | undefined;
  mapDraft(id: string, change: (d: Draft) => Draft): void;
  putConflict(conflict: DraftConflict): void;
  dropConflict(id: string): void;
  /** Draft ids whose text in memory has not been written yet, in the order they became dirty. */
  readonly dirtyIds: Set<string>;
  /** Edits made but not handed over yet, by draft id: each hands its text over when called. */
  readonly unhanded: Map<string, () => void>;
  /** The open workspace and its epoch, or null when none is open. */
  openWorkspace(): OpenWorkspace | null;
  /** Whether the workspace that work began with is still the open one. */
  isCurrent(ws: OpenWorkspace): boolean;
  /** A workspace is taken over: work begun for the one before stops, its edits are forgotten. */
  takeOver(): void;
}

export function initialData(): VaultData {
  return {
    dir: null,
    status: 'booting',
    error: null,
    tree: [],
    drafts: [],
    images: {},
    prefs: { ...defaultPrefs },
    conflicts: {},
  };
}

export function withoutKeys<T>(map: Record<string, T>, drop: (key: string) => boolean): Record<string, T> {
  const out: Record<string, T> = {};
  for (const [key, value] of Object.entries(map)) if (!drop(key)) out[key] = value;
  return out;
}

/**
 * `ops` are laid over the data in every snapshot; `onDirChange` runs after an update that changed
 * the open folder.
 */
export function createVaultStore(ops: () => VaultOps, onDirChange: () => void): VaultStore {
  let data = initialData();
  let snapshot: VaultState | null = null;
  const listeners = new Set<() => void>();
  let epoch = 0;
  // Positions of the drafts by id, for the list they were taken from; taken again when the list
  // is replaced by another one.
  let indexed: Draft[] | null = null;
  const positions = new Map<string, number>();

  function position(id: string): number | undefined {
    if (indexed !== data.drafts) {
      positions.clear();
      data.drafts.forEach((d, i) => positions.set(d.id, i));
      indexed = data.drafts;
    }
    return positions.get(id);
  }

  function update(patch: Partial<VaultData>) {
    const dirBefore = data.dir;
    data = { ...data, ...patch };
    snapshot = null;
    if (data.dir !== dirBefore) onDirChange();
    for (const listener of [...listeners]) listener();
  }

  function mapDraft(id: string, change: (d: Draft) => Draft) {
    const at = position(id);
    if (at === undefined) return;
    const before = data.drafts;
    const drafts = before.slice();
    drafts[at] = change(before[at]);
    const keepsPositions = drafts[at].id === id;
    update({ drafts });
    // The same ids at the same places: the positions hold for the new list too.
    if (keepsPositions && indexed === before) indexed = drafts;
  }

  const store: VaultStore = {
    get data() {
      return data;
    },
    snapshot() {
      snapshot ??= { ...data, ...ops() };
      return snapshot;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    update,
    setError: (err) => update({ error: failureText(err) }),
    draft(id) {
      const at = position(id);
      return at === undefined ? undefined : data.drafts[at];
    },
    mapDraft,
    putConflict(conflict) {
      update({ conflicts: { ...data.conflicts, [conflict.id]: conflict } });
    },
    dropConflict(id) {
      if (data.conflicts[id]) update({ conflicts: withoutKeys(data.conflicts, (key) => key === id) });
    },
    dirtyIds: new Set<string>(),
    unhanded: new Map<string, () => void>(),
    openWorkspace: () => (data.dir === null ? null : { dir: data.dir, epoch }),
    isCurrent: (ws) => ws.epoch === epoch,
    takeOver() {
      epoch += 1;
      store.dirtyIds.clear();
      store.unhanded.clear();
    },
  };
  return store;
}
