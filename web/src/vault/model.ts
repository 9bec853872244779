// The page's one model of the open workspace: its tree, the text of every draft, its images and
// preferences, and the conflicts between unsaved text and newer files on disk. It saves edits by
// itself, follows the folder's changes on disk, and is framework-free so that `useVault` only has
// to subscribe to it.
import { listenEvent, openDialog } from '../shell';
import * as cmd from './commands';
import { failureText, VAULT_CHANGE } from './commands';
import { flattenTree, isAtOrUnder, isDraftPath, isImagePath, remapPath, baseName, stripExtension } from './paths';
import { SAMPLE_DRAFT_NAME, sampleArticle } from './sample';
import { takeStartupRead } from './startupRead';
import type { Draft, DraftConflict, TreeEntry, VaultData, VaultLoad, VaultOps, VaultPrefs, VaultState } from './types';

export const AUTOSAVE_MS = 600;
export const PREFS_WRITE_MS = 300;
export const WATCH_SETTLE_MS = 200;
/** A file counts as changed on disk when its time differs from ours by more than this. */
export const RELOAD_THRESHOLD_MS = 1;
export const CHOOSE_FOLDER_TITLE = '选择工作区文件夹';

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

function initialData(): VaultData {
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

function withoutKeys<T>(map: Record<string, T>, drop: (key: string) => boolean): Record<string, T> {
  const out: Record<string, T> = {};
  for (const [key, value] of Object.entries(map)) if (!drop(key)) out[key] = value;
  return out;
}

export function createVaultModel(): VaultModel {
  let data = initialData();
  const listeners = new Set<() => void>();

  /** Draft ids whose text in memory has not been written yet, in the order they became dirty. */
  const dirtyIds = new Set<string>();
  /** Edits made but not handed over yet, by draft id: each hands its text over when called. */
  const unhanded = new Map<string, () => void>();
  /** Bumped each time a workspace is taken over; work begun for an earlier one stops there. */
  let epoch = 0;
  let openSeq = 0;

  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let prefsTimer: ReturnType<typeof setTimeout> | null = null;
  let flushRunning: Promise<void> | null = null;
  let flushQueued: Promise<void> | null = null;

  let attached = 0;
  let started = false;
  let watch: { dir: string; dropped: boolean; unlisten: (() => void) | null } | null = null;
  const pendingPaths = new Set<string>();
  let settleTimer: ReturnType<typeof setTimeout> | null = null;
  let reconcileChain: Promise<void> = Promise.resolve();

  // ---- state -------------------------------------------------------------------------------

  const ops: VaultOps = {
    chooseVault,
    setDraftContent,
    draftEdited,
    newDraft,
    newFolder,
    renameEntry,
    moveEntry,
    removeEntry,
    revealEntry,
    addImage,
    setPrefs,
    takeDisk,
    keepMine,
    flush,
  };
  let snapshot: VaultState = { ...data, ...ops };

  function update(patch: Partial<VaultData>) {
    const dirBefore = data.dir;
    data = { ...data, ...patch };
    snapshot = { ...data, ...ops };
    if (data.dir !== dirBefore) restartWatch();
    for (const listener of [...listeners]) listener();
  }

  function setError(err: unknown) {
    update({ error: failureText(err) });
  }

  function mapDrafts(id: string, change: (d: Draft) => Draft) {
    update({ drafts: data.drafts.map((d) => (d.id === id ? change(d) : d)) });
  }

  function putConflict(conflict: DraftConflict) {
    update({ conflicts: { ...data.conflicts, [conflict.id]: conflict } });
  }

  function dropConflict(id: string) {
    if (data.conflicts[id]) update({ conflicts: withoutKeys(data.conflicts, (key) => key === id) });
  }

  /** The open workspace and its epoch, or null when none is open. */
  function openWorkspace(): { dir: string; epoch: number } | null {
    return data.dir === null ? null : { dir: data.dir, epoch };
  }

  // ---- opening -----------------------------------------------------------------------------

  async function start() {
    const early = takeStartupRead();
    let folder: unknown = null;
    try {
      folder = await (early ? early.recall : cmd.vaultRecall());
    } catch {
      // Counts as no folder remembered.
    }
    if (typeof folder === 'string' && folder !== '') await openVault(folder, early?.loadOf(folder));
    else update({ status: 'novault' });
  }

  async function chooseVault() {
    let folder: string | null;
    try {
      folder = await openDialog({ directory: true, title: CHOOSE_FOLDER_TITLE });
    } catch (err) {
      setError(err);
      return;
    }
    if (folder) await openVault(folder);
  }

  /** `early` is the folder's load begun at start-up, when there was one. */
  async function openVault(folder: string, early?: Promise<VaultLoad | null>) {
    const seq = ++openSeq;
    update({ status: 'booting' });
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
      epoch += 1;
      dirtyIds.clear();
      unhanded.clear();
      update({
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
      update({ status: 'error', error: failureText(err) });
    }
  }

  // ---- editing and saving ------------------------------------------------------------------

  function setDraftContent(id: string, content: string) {
    // An edit noted before its text came started the autosave's wait already.
    const noted = unhanded.delete(id);
    const draft = data.drafts.find((d) => d.id === id);
    // The same text again (an editor echoing a reload from disk) is no edit.
    if (!draft || draft.content === content) return;
    mapDrafts(id, (d) => ({ ...d, content }));
    dirtyIds.add(id);
    if (!noted) scheduleSave();
  }

  function draftEdited(id: string, handOver: () => void) {
    unhanded.set(id, handOver);
    scheduleSave();
  }

  /** Takes over every edit not handed over yet, so that the texts in memory are the newest. */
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
    const ws = openWorkspace();
    if (!ws) return;
    takeUnhanded();
    for (const id of [...dirtyIds]) {
      if (epoch !== ws.epoch) return;
      if (!dirtyIds.has(id)) continue;
      const draft = data.drafts.find((d) => d.id === id);
      if (!draft) {
        dirtyIds.delete(id);
        continue;
      }
      const content = draft.content;
      try {
        const result = await cmd.draftWrite(ws.dir, id, content, draft.updatedAt);
        if (epoch !== ws.epoch) return;
        if (result.status === 'ok') {
          mapDrafts(id, (d) => ({ ...d, updatedAt: result.updatedAt }));
          const now = data.drafts.find((d) => d.id === id);
          if (!now || now.content === content) dirtyIds.delete(id);
          dropConflict(id);
        } else if (result.status === 'conflict') {
          putConflict({ id, diskContent: result.diskContent, diskUpdatedAt: result.diskUpdatedAt });
        } else {
          throw new Error(`draft_write: ${JSON.stringify(result)}`);
        }
      } catch (err) {
        if (epoch !== ws.epoch) return;
        setError(err);
      }
    }
  }

  function takeDisk(id: string) {
    const conflict = data.conflicts[id];
    if (!conflict) return;
    dirtyIds.delete(id);
    mapDrafts(id, (d) => ({ ...d, content: conflict.diskContent, updatedAt: conflict.diskUpdatedAt }));
    dropConflict(id);
  }

  function keepMine(id: string) {
    const conflict = data.conflicts[id];
    if (!conflict) return;
    mapDrafts(id, (d) => ({ ...d, updatedAt: conflict.diskUpdatedAt }));
    dirtyIds.add(id);
    scheduleSave();
    dropConflict(id);
  }

  // ---- preferences -------------------------------------------------------------------------

  let prefsDir: string | null = null;

  function setPrefs(patch: Partial<VaultPrefs>) {
    update({ prefs: { ...data.prefs, ...patch } });
    if (data.dir === null) return;
    prefsDir = data.dir;
    if (prefsTimer !== null) clearTimeout(prefsTimer);
    prefsTimer = setTimeout(writePendingPrefs, PREFS_WRITE_MS);
  }

  /** Writes the preferences now if a write is due; a failure is of no consequence. */
  function writePendingPrefs() {
    if (prefsTimer === null) return;
    clearTimeout(prefsTimer);
    prefsTimer = null;
    if (prefsDir === null || prefsDir !== data.dir) return;
    cmd.prefsWrite(prefsDir, data.prefs).catch(() => {});
  }

  // ---- entries -----------------------------------------------------------------------------

  async function refreshTree(): Promise<TreeEntry[] | undefined> {
    const ws = openWorkspace();
    if (!ws) return undefined;
    try {
      const tree = await cmd.vaultTree(ws.dir);
      if (epoch !== ws.epoch) return undefined;
      update({ tree });
      return tree;
    } catch (err) {
      if (epoch === ws.epoch) setError(err);
      return undefined;
    }
  }

  async function newDraft(name: string, content = '', parent = ''): Promise<Draft | undefined> {
    const ws = openWorkspace();
    if (!ws) return undefined;
    const draft = await cmd.draftCreate(ws.dir, parent, name, content);
    if (epoch === ws.epoch) {
      update({ drafts: [draft, ...data.drafts.filter((d) => d.id !== draft.id)] });
      await refreshTree();
    }
    return draft;
  }

  async function newFolder(name: string, parent = ''): Promise<string | undefined> {
    const ws = openWorkspace();
    if (!ws) return undefined;
    const path = await cmd.dirCreate(ws.dir, parent, name);
    if (epoch === ws.epoch) await refreshTree();
    return path;
  }

  function remapPaths(from: string, to: string) {
    const map = (p: string) => remapPath(p, from, to);
    for (const id of [...dirtyIds]) {
      const moved = map(id);
      if (moved !== id) {
        dirtyIds.delete(id);
        dirtyIds.add(moved);
      }
    }
    const images: Record<string, string> = {};
    for (const [key, value] of Object.entries(data.images)) images[map(key)] = value;
    const conflicts: Record<string, DraftConflict> = {};
    for (const conflict of Object.values(data.conflicts)) {
      const id = map(conflict.id);
      conflicts[id] = id === conflict.id ? conflict : { ...conflict, id };
    }
    update({
      drafts: data.drafts.map((d) => (map(d.id) === d.id ? d : { ...d, id: map(d.id) })),
      images,
      conflicts,
    });
  }

  async function renameEntry(path: string, name: string): Promise<string | undefined> {
    const ws = openWorkspace();
    if (!ws) return undefined;
    await flush();
    const newPath = await cmd.entryRename(ws.dir, path, name);
    if (epoch === ws.epoch) {
      remapPaths(path, newPath);
      mapDrafts(newPath, (d) => ({ ...d, name: stripExtension(baseName(newPath)) }));
      await refreshTree();
    }
    return newPath;
  }

  async function moveEntry(path: string, toParent: string): Promise<string | undefined> {
    const ws = openWorkspace();
    if (!ws) return undefined;
    await flush();
    const newPath = await cmd.entryMove(ws.dir, path, toParent);
    if (epoch === ws.epoch) {
      remapPaths(path, newPath);
      await refreshTree();
    }
    return newPath;
  }

  async function removeEntry(path: string): Promise<void> {
    const ws = openWorkspace();
    if (!ws) return;
    await cmd.entryDelete(ws.dir, path);
    if (epoch !== ws.epoch) return;
    const gone = (p: string) => isAtOrUnder(p, path);
    for (const id of [...dirtyIds]) if (gone(id)) dirtyIds.delete(id);
    update({
      drafts: data.drafts.filter((d) => !gone(d.id)),
      images: withoutKeys(data.images, gone),
      conflicts: withoutKeys(data.conflicts, gone),
    });
    await refreshTree();
  }

  async function revealEntry(path: string): Promise<void> {
    const ws = openWorkspace();
    if (!ws) return;
    await cmd.entryReveal(ws.dir, path);
  }

  async function addImage(name: string, dataUrl: string): Promise<string | undefined> {
    const ws = openWorkspace();
    if (!ws) return undefined;
    const stored = await cmd.imageWrite(ws.dir, name, dataUrl);
    if (epoch === ws.epoch) {
      update({ images: { ...data.images, [stored]: dataUrl } });
      await refreshTree();
    }
    return stored;
  }

  // ---- following the disk ------------------------------------------------------------------

  function stopWatch() {
    if (watch) {
      watch.dropped = true;
      watch.unlisten?.();
      watch = null;
    }
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = null;
    pendingPaths.clear();
  }

  function restartWatch() {
    stopWatch();
    if (attached === 0 || data.dir === null) return;
    const sub = { dir: data.dir, dropped: false, unlisten: null as (() => void) | null };
    watch = sub;
    listenEvent<unknown>(VAULT_CHANGE, (payload) => {
      if (!sub.dropped) onVaultChange(payload);
    }).then(
      (unlisten) => {
        if (sub.dropped) {
          unlisten();
          return;
        }
        sub.unlisten = unlisten;
        return cmd.vaultWatch(sub.dir).then(
          () => undefined,
          (err: unknown) => {
            if (sub.dropped) return;
            sub.dropped = true;
            unlisten();
            if (watch === sub) watch = null;
            setError(err);
          },
        );
      },
      (err: unknown) => {
        if (sub.dropped) return;
        sub.dropped = true;
        if (watch === sub) watch = null;
        setError(err);
      },
    );
  }

  function onVaultChange(payload: unknown) {
    if (!Array.isArray(payload)) return;
    for (const path of payload) if (typeof path === 'string') pendingPaths.add(path);
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = setTimeout(() => {
      settleTimer = null;
      const paths = [...pendingPaths];
      pendingPaths.clear();
      // One reconcile at a time, so two of them never read and insert the same new draft.
      reconcileChain = reconcileChain.then(() => reconcileChanges(paths)).catch(() => {});
    }, WATCH_SETTLE_MS);
  }

  async function tryRead<T>(read: () => Promise<T>): Promise<T | undefined> {
    try {
      return await read();
    } catch {
      return undefined; // Tried again at the file's next change.
    }
  }

  async function reconcileChanges(changedPaths: string[]) {
    const ws = openWorkspace();
    if (!ws) return;
    const tree = await refreshTree();
    if (!tree || epoch !== ws.epoch) return;
    const files = flattenTree(tree);
    const filePaths = new Set(files.map((f) => f.path));
    // A reported folder covers everything below it; the workspace itself ("") covers all, as the
    // watcher reports when its event queue overflowed.
    const changedSet = new Set(changedPaths);
    const changed = {
      has(path: string): boolean {
        if (changedSet.has(path) || changedSet.has('')) return true;
        for (let cut = path.lastIndexOf('/'); cut > 0; cut = path.lastIndexOf('/', cut - 1))
          if (changedSet.has(path.slice(0, cut))) return true;
        return false;
      },
    };

    const gone = (id: string) => !filePaths.has(id);
    // Dirtiness decides what a change on disk does: an edit not handed over yet counts. It is taken
    // over only when a draft is gone or changed, not for the echo of our own write: making one
    // string of a long draft mid-typing is the very work the handover waits to do.
    if (data.drafts.some((d) => gone(d.id))) {
      takeUnhanded();
      for (const id of [...dirtyIds]) if (gone(id)) dirtyIds.delete(id);
      update({
        drafts: data.drafts.filter((d) => !gone(d.id)),
        conflicts: withoutKeys(data.conflicts, gone),
      });
    }

    for (const file of files) {
      const path = file.path;
      if (!isDraftPath(path)) continue;
      const known = data.drafts.find((d) => d.id === path);
      if (!known) {
        const read = await tryRead(() => cmd.draftRead(ws.dir, path));
        if (epoch !== ws.epoch) return;
        if (read && !data.drafts.some((d) => d.id === path)) update({ drafts: [read, ...data.drafts] });
        continue;
      }
      if (!changed.has(path) || Math.abs(file.updatedAt - known.updatedAt) <= RELOAD_THRESHOLD_MS) continue;
      takeUnhanded();
      const read = await tryRead(() => cmd.draftRead(ws.dir, path));
      if (epoch !== ws.epoch) return;
      const current = data.drafts.find((d) => d.id === path);
      if (!read || !current) continue;
      // Dirtiness is judged after the read: text typed while it ran must not be replaced.
      if (!dirtyIds.has(path)) {
        mapDrafts(path, () => read);
      } else if (read.content === current.content) {
        // The disk already holds this very text (our own write landed): nothing to resolve.
        dirtyIds.delete(path);
        mapDrafts(path, (d) => ({ ...d, updatedAt: read.updatedAt }));
        dropConflict(path);
      } else {
        putConflict({ id: path, diskContent: read.content, diskUpdatedAt: read.updatedAt });
      }
    }

    if (Object.keys(data.images).some(gone)) update({ images: withoutKeys(data.images, gone) });

    for (const file of files) {
      const path = file.path;
      if (!isImagePath(path)) continue;
      if (data.images[path] !== undefined && !changed.has(path)) continue;
      const uri = await tryRead(() => cmd.imageRead(ws.dir, path));
      if (epoch !== ws.epoch) return;
      if (typeof uri === 'string') update({ images: { ...data.images, [path]: uri } });
    }
  }

  // ---- attaching to the page ---------------------------------------------------------------

  const flushOnUnload = () => {
    void flush();
  };

  function attach(): () => void {
    attached += 1;
    if (attached === 1) {
      window.addEventListener('beforeunload', flushOnUnload);
      window.addEventListener('pagehide', flushOnUnload);
      restartWatch();
    }
    if (!started) {
      started = true;
      void start();
    }
    let detached = false;
    return () => {
      if (detached) return;
      detached = true;
      attached -= 1;
      if (attached === 0) {
        window.removeEventListener('beforeunload', flushOnUnload);
        window.removeEventListener('pagehide', flushOnUnload);
        stopWatch();
      }
    };
  }

  return {
    getState: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    attach,
  };
}
