// The page's one model of the open workspace: its tree, the text of every draft, its images and
// preferences, and the conflicts between unsaved text and newer files on disk. It saves edits by
// itself, follows the folder's changes on disk, and is framework-free so that `useVault` only has
// to subscribe to it. Its parts share one store: the save queue, the preferences writer, the entry
// operations and the disk follower; opening a workspace and attaching to the page are here.
import { openDialog } from '../shell';
import * as cmd from './commands';
import { failureText } from './commands';
import { createDiskFollower } from './diskFollower';
import { createEntryOps } from './entryOps';
import { createPrefsWriter, mergePrefs } from './prefsWriter';
import { SAMPLE_DRAFT_NAME, sampleArticle } from './sample';
import { createSaveQueue } from './saveQueue';
import { takeStartupRead } from './startupRead';
import { createVaultStore, type VaultStore } from './store';
import type { Draft, VaultLoad, VaultOps, VaultPrefs, VaultState } from './types';

export { AUTOSAVE_MS } from './saveQueue';
export { PREFS_WRITE_MS, defaultPrefs, mergePrefs } from './prefsWriter';
export { WATCH_SETTLE_MS } from './diskFollower';
export { RELOAD_THRESHOLD_MS } from './reconcile';
export const CHOOSE_FOLDER_TITLE = '选择工作区文件夹';

/** The draft open in the editor: the one named by `activeId`, else the first one. */
export function activeDraftOf(drafts: Draft[], prefs: VaultPrefs): Draft | null {
  return drafts.find((d) => d.id === prefs.activeId) ?? drafts[0] ?? null;
}

export interface VaultModel {
  getState(): VaultState;
  subscribe(listener: () => void): () => void;
  /**
   * Connects the model to the page: the first call recalls and opens the last workspace; every
   * call follows the open folder's changes and flushes edits when the page unloads, until the
   * returned detach runs.
   */
  attach(): () => void;
}

/** Opening a workspace: the one remembered at start, or one the user chooses. */
function createOpener(store: VaultStore, writePendingPrefs: () => void) {
  let openSeq = 0;

  /** `early` is the folder's load begun at start-up, when there was one. */
  async function openVault(folder: string, early?: Promise<VaultLoad | null>) {
    const seq = ++openSeq;
    store.update({ status: 'booting' });
    // A preferences write still due goes out first, so a load of the same folder includes it.
    writePendingPrefs();
    try {
      const load = (early && (await early)) || (await cmd.vaultLoad(folder));
      let drafts = Array.isArray(load.drafts) ? load.drafts : [];
      let tree = Array.isArray(load.tree) ? load.tree : [];
      if (drafts.length === 0) {
        drafts = [await cmd.draftCreate(folder, '', SAMPLE_DRAFT_NAME, sampleArticle)];
        tree = await cmd.vaultTree(folder);
      }
      await cmd.vaultRemember(folder);
      if (seq !== openSeq) return;
      store.takeOver();
      store.update({
        dir: folder,
        status: 'ready',
        error: null,
        tree,
        drafts,
        images: load.images && typeof load.images === 'object' ? load.images : {},
        prefs: mergePrefs(load.prefs),
        conflicts: {},
      });
    } catch (err) {
      if (seq !== openSeq) return;
      store.update({ status: 'error', error: failureText(err) });
    }
  }

  async function start() {
    const early = takeStartupRead();
    let folder: unknown = null;
    try {
      folder = await (early ? early.recall : cmd.vaultRecall());
    } catch {
      // Counts as no folder remembered.
    }
    if (typeof folder === 'string' && folder !== '') await openVault(folder, early?.loadOf(folder));
    else store.update({ status: 'novault' });
  }

  async function chooseVault() {
    let folder: string | null;
    try {
      folder = await openDialog({ directory: true, title: CHOOSE_FOLDER_TITLE });
    } catch (err) {
      store.setError(err);
      return;
    }
    if (folder) await openVault(folder);
  }

  return { start, chooseVault };
}

export function createVaultModel(): VaultModel {
  let attached = 0;
  let started = false;
  const store = createVaultStore(
    () => ops,
    () => follower.restart(),
  );
  const saves = createSaveQueue(store);
  const prefs = createPrefsWriter(store);
  const entries = createEntryOps(store, saves);
  const follower = createDiskFollower(
    { store, refreshTree: entries.refreshTree, takeUnhanded: saves.takeUnhanded },
    () => attached > 0,
  );
  const opener = createOpener(store, prefs.writePending);

  const ops: VaultOps = {
    chooseVault: opener.chooseVault,
    setDraftContent: saves.setDraftContent,
    draftEdited: saves.draftEdited,
    newDraft: entries.newDraft,
    newFolder: entries.newFolder,
    renameEntry: entries.renameEntry,
    moveEntry: entries.moveEntry,
    removeEntry: entries.removeEntry,
    revealEntry: entries.revealEntry,
    addImage: entries.addImage,
    setPrefs: prefs.setPrefs,
    takeDisk: saves.takeDisk,
    keepMine: saves.keepMine,
    flush: saves.flush,
  };

  const flushOnUnload = () => {
    void saves.flush();
  };

  function attach(): () => void {
    attached += 1;
    if (attached === 1) {
      window.addEventListener('beforeunload', flushOnUnload);
      window.addEventListener('pagehide', flushOnUnload);
      follower.restart();
    }
    if (!started) {
      started = true;
      void opener.start();
    }
    let detached = false;
    return () => {
      if (detached) return;
      detached = true;
      attached -= 1;
      if (attached === 0) {
        window.removeEventListener('beforeunload', flushOnUnload);
        window.removeEventListener('pagehide', flushOnUnload);
        follower.stop();
      }
    };
  }

  return { getState: () => store.snapshot(), subscribe: store.subscribe, attach };
}
