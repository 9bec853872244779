// Autosave: edits are written a moment after the last one, one draft at a time, and a save that
// meets a newer file on disk becomes a conflict for the user to resolve.
import * as cmd from './commands';
import type { VaultStore } from './store';

export const AUTOSAVE_MS = 600;

export interface SaveQueue {
  setDraftContent(id: string, content: string): void;
  draftEdited(id: string, handOver: () => void): void;
  /** Takes over every edit not handed over yet, so that the texts in memory are the newest. */
  takeUnhanded(): void;
  scheduleSave(): void;
  flush(): Promise<void>;
  takeDisk(id: string): void;
  keepMine(id: string): void;
}

export function createSaveQueue(store: VaultStore): SaveQueue {
  const { dirtyIds, unhanded } = store;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let flushRunning: Promise<void> | null = null;
  let flushQueued: Promise<void> | null = null;

  function setDraftContent(id: string, content: string) {
    // An edit noted before its text came started the autosave's wait already.
    const noted = unhanded.delete(id);
    const draft = store.draft(id);
    // The same text again (an editor echoing a reload from disk) is no edit.
    if (!draft || draft.content === content) return;
    store.mapDraft(id, (d) => ({ ...d, content }));
    dirtyIds.add(id);
    if (!noted) scheduleSave();
  }

  function draftEdited(id: string, handOver: () => void) {
    unhanded.set(id, handOver);
    scheduleSave();
  }

  function takeUnhanded() {
    for (const [id, handOver] of [...unhanded]) {
      handOver();
      unhanded.delete(id);
    }
  }

  function scheduleSave() {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = null;
      void flush();
    }, AUTOSAVE_MS);
  }

  /**
   * Writes every dirty draft. Runs never overlap: two writes of one draft on the same base would
   * make the second meet the first as a conflict. A call during a run waits for one more run,
   * which takes the drafts that became dirty meanwhile.
   */
  function flush(): Promise<void> {
    if (!flushRunning) {
      flushRunning = writeDirty().finally(() => {
        flushRunning = null;
      });
      return flushRunning;
    }
    if (!flushQueued) {
      flushQueued = flushRunning.then(() => {
        flushQueued = null;
        return flush();
      });
    }
    return flushQueued;
  }

  async function writeDirty() {
    const ws = store.openWorkspace();
    if (!ws) return;
    takeUnhanded();
    for (const id of [...dirtyIds]) {
      if (!store.isCurrent(ws)) return;
      if (!dirtyIds.has(id)) continue;
      const draft = store.draft(id);
      if (!draft) {
        dirtyIds.delete(id);
        continue;
      }
      const content = draft.content;
      try {
        const result = await cmd.draftWrite(ws.dir, id, content, draft.updatedAt, draft.stamp, draft.digest);
        if (!store.isCurrent(ws)) return;
        if (result.status === 'ok') {
          store.mapDraft(id, (d) => ({ ...d, updatedAt: result.updatedAt, stamp: result.stamp, digest: result.digest }));
          const now = store.draft(id);
          if (!now || now.content === content) dirtyIds.delete(id);
          store.dropConflict(id);
        } else if (result.status === 'conflict') {
          store.putConflict({
            id,
            diskContent: result.diskContent,
            diskUpdatedAt: result.diskUpdatedAt,
            diskStamp: result.diskStamp,
            diskDigest: result.diskDigest,
          });
        } else {
          throw new Error(`draft_write: ${JSON.stringify(result)}`);
        }
      } catch (err) {
        if (!store.isCurrent(ws)) return;
        store.setError(err);
      }
    }
  }

  function takeDisk(id: string) {
    const conflict = store.data.conflicts[id];
    if (!conflict) return;
    dirtyIds.delete(id);
    store.mapDraft(id, (d) => ({
      ...d,
      content: conflict.diskContent,
      updatedAt: conflict.diskUpdatedAt,
      stamp: conflict.diskStamp,
      digest: conflict.diskDigest,
    }));
    store.dropConflict(id);
  }

  function keepMine(id: string) {
    const conflict = store.data.conflicts[id];
    if (!conflict) return;
    // The file on disk becomes the base, stamp, text and all, so the next save passes unless it changes again.
    store.mapDraft(id, (d) => ({
      ...d,
      updatedAt: conflict.diskUpdatedAt,
      stamp: conflict.diskStamp,
      digest: conflict.diskDigest,
    }));
    dirtyIds.add(id);
    scheduleSave();
    store.dropConflict(id);
  }

  return { setDraftContent, draftEdited, takeUnhanded, scheduleSave, flush, takeDisk, keepMine };
}
