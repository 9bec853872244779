// Bringing the model in line with the disk once the watcher named what changed. Only the entries
// named are listed again (each with what lies beneath it), so the work follows the change, not
// the size of the workspace; a change of everything ("", as an overflowed watcher reports it)
// lists the whole workspace. Either way the same steps follow: drafts and images that went are
// dropped, new ones read, and a changed draft is reloaded, or raises a conflict when it has
// unsaved text.
import * as cmd from './commands';
import { flattenTree, isDraftPath, isImagePath, parentPath } from './paths';
import { changedOnDisk, timeMoved } from './stamps';
import { withoutKeys, type OpenWorkspace, type VaultStore } from './store';
import { changeRoots, comparePaths, entryAt, withEntry } from './treeEdit';
import type { Draft, DraftConflict, TreeEntry } from './types';

export { RELOAD_THRESHOLD_MS } from './stamps';
/** Reads reach the model together, this many at a time: a folder of new drafts is not one update each. */
const READS_PER_UPDATE = 32;
/** Draft reads under way at once while a change is followed. */
const READS_IN_FLIGHT = 8;

export interface ReconcileDeps {
  store: VaultStore;
  /** Lists the whole workspace into the model's tree; undefined when that failed. */
  refreshTree(): Promise<TreeEntry[] | undefined>;
  takeUnhanded(): void;
}

/** Where a change lies on disk, as listed again. */
interface Listing {
  /** The files there now, in tree order. */
  files: TreeEntry[];
  /** The draft ids and image paths the change may have taken away; null: any of them. */
  mayBeGone: Set<string> | null;
  /** Whether a file of `files` counts among the changed paths. */
  changed(path: string): boolean;
}

/** A file whose read failed, with the failure as the native side gave it. */
export interface UnreadFile {
  path: string;
  error: unknown;
}

/** Reads one file; a failure is counted in `unread`, for the caller to try again. */
async function tryRead<T>(unread: UnreadFile[], path: string, read: () => Promise<T>): Promise<T | undefined> {
  try {
    return await read();
  } catch (error) {
    unread.push({ path, error });
    return undefined;
  }
}

async function listAll(deps: ReconcileDeps, ws: OpenWorkspace, paths: string[]): Promise<Listing | undefined> {
  const tree = await deps.refreshTree();
  if (!tree || !deps.store.isCurrent(ws)) return undefined;
  // A reported folder covers everything below it; the workspace itself covers all.
  const named = new Set(paths);
  const changed = (path: string) => {
    if (named.has(path) || named.has('')) return true;
    for (let up = parentPath(path); up !== ''; up = parentPath(up)) if (named.has(up)) return true;
    return false;
  };
  return { files: flattenTree(tree), mayBeGone: null, changed };
}

/** Lists each root alone and lays it into the tree; 'all' when the whole workspace must be listed. */
async function listRoots(store: VaultStore, ws: OpenWorkspace, roots: string[]): Promise<Listing | 'all' | undefined> {
  const found: { path: string; entry: TreeEntry | null }[] = [];
  for (const path of roots) {
    let listed: TreeEntry[];
    try {
      listed = await cmd.vaultTreeAt(ws.dir, path);
    } catch {
      return 'all';
    }
    if (!store.isCurrent(ws)) return undefined;
    found.push({ path, entry: listed[0]?.path === path ? listed[0] : null });
  }
  let tree = store.data.tree;
  const isDir = (f: (typeof found)[number]) => f.entry?.isDir ?? !!entryAt(tree, f.path)?.children;
  // In tree order, so that new drafts take their places as a listing of everything gives them.
  found.sort((a, b) => comparePaths(a.path, isDir(a), b.path, isDir(b)));
  const mayBeGone = new Set<string>();
  const files: TreeEntry[] = [];
  for (const { path, entry } of found) {
    const parent = parentPath(path);
    // The tree was taken again meanwhile and no longer holds the folder this change lies in.
    if (parent !== '' && !entryAt(tree, parent)?.children) return 'all';
    const before = entryAt(tree, path);
    mayBeGone.add(path);
    if (before?.children) for (const file of flattenTree(before.children)) mayBeGone.add(file.path);
    tree = withEntry(tree, path, entry);
    if (entry?.children) files.push(...flattenTree(entry.children));
    else if (entry) files.push(entry);
  }
  store.update({ tree });
  return { files, mayBeGone, changed: () => true };
}

/**
 * Whether a draft read again holds the text its edit is based on under the time it had, so that
 * only its stamp moved. A new time is another version whatever the text.
 */
function metadataMoved(read: Draft, held: Draft): boolean {
  return read.digest !== undefined && read.digest === held.digest && !timeMoved(read, held);
}

/** Drafts read from disk, laid into the model together. */
function createReadBatch(store: VaultStore) {
  let arrived: Draft[] = [];
  let reread: Draft[] = [];

  function apply() {
    if (arrived.length === 0 && reread.length === 0) return;
    const { dirtyIds } = store;
    let { drafts, conflicts } = store.data;
    const replace = new Map<string, Draft>();
    for (const read of reread) {
      const current = store.draft(read.id);
      if (!current) continue;
      // Dirtiness is judged after the read: text typed while it ran must not be replaced.
      if (!dirtyIds.has(read.id)) {
        replace.set(read.id, read);
      } else if (read.content === current.content) {
        // The disk already holds this very text (our own write landed): nothing to resolve.
        dirtyIds.delete(read.id);
        replace.set(read.id, { ...current, updatedAt: read.updatedAt, stamp: read.stamp, digest: read.digest });
        if (conflicts[read.id]) conflicts = withoutKeys(conflicts, (key) => key === read.id);
      } else if (!conflicts[read.id] && metadataMoved(read, current)) {
        // Still the text the edit is based on, under the same time: only the file's metadata
        // moved (a chmod, an extended attribute, a hard link). The file as it is now becomes the
        // base; the edit stays unsaved, for the autosave to write.
        replace.set(read.id, { ...current, updatedAt: read.updatedAt, stamp: read.stamp });
      } else {
        // The newest read is what the bar offers, even when it holds the base text again.
        const conflict: DraftConflict = {
          id: read.id,
          diskContent: read.content,
          diskUpdatedAt: read.updatedAt,
          diskStamp: read.stamp,
          diskDigest: read.digest,
        };
        conflicts = { ...conflicts, [read.id]: conflict };
      }
    }
    if (replace.size > 0) drafts = drafts.map((d) => replace.get(d.id) ?? d);
    // Each new draft goes first, unless a draft with its id arrived meanwhile.
    const fresh = new Map<string, Draft>();
    for (const read of arrived) if (!store.draft(read.id)) fresh.set(read.id, read);
    if (fresh.size > 0) drafts = [...[...fresh.values()].reverse(), ...drafts];
    arrived = [];
    reread = [];
    if (drafts !== store.data.drafts || conflicts !== store.data.conflicts) store.update({ drafts, conflicts });
  }

  function add(list: Draft[], read: Draft) {
    list.push(read);
    if (arrived.length + reread.length >= READS_PER_UPDATE) apply();
  }

  return { arrived: (read: Draft) => add(arrived, read), reread: (read: Draft) => add(reread, read), apply };
}

function dropGone(deps: ReconcileDeps, listing: Listing) {
  const { store } = deps;
  const present = new Set(listing.files.map((f) => f.path));
  const { mayBeGone } = listing;
  const lost = (id: string) => (mayBeGone === null || mayBeGone.has(id)) && !present.has(id);
  const { drafts, images } = store.data;
  const someDraft = mayBeGone ? [...mayBeGone].some((id) => lost(id) && store.draft(id)) : drafts.some((d) => lost(d.id));
  // Dirtiness decides what a change on disk does: an edit not handed over yet counts. It is taken
  // over only when a draft is gone or changed, not for the echo of our own write: making one
  // string of a long draft mid-typing is the very work the handover waits to do.
  if (someDraft) {
    deps.takeUnhanded();
    for (const id of [...store.dirtyIds]) if (lost(id)) store.dirtyIds.delete(id);
    store.update({
      drafts: store.data.drafts.filter((d) => !lost(d.id)),
      conflicts: withoutKeys(store.data.conflicts, lost),
    });
  }
  const someImage = mayBeGone
    ? [...mayBeGone].some((key) => lost(key) && images[key] !== undefined)
    : Object.keys(images).some(lost);
  if (someImage) store.update({ images: withoutKeys(store.data.images, lost) });
}

/** Which drafts of the listing to read, in tree order: new ones and ones whose file changed. */
function draftsToRead(store: VaultStore, listing: Listing): { path: string; known: boolean }[] {
  const out: { path: string; known: boolean }[] = [];
  for (const file of listing.files) {
    const path = file.path;
    if (!isDraftPath(path)) continue;
    const known = store.draft(path);
    if (!known) out.push({ path, known: false });
    else if (listing.changed(path) && changedOnDisk(file, known)) out.push({ path, known: true });
  }
  return out;
}

async function readDrafts(deps: ReconcileDeps, ws: OpenWorkspace, listing: Listing, unread: UnreadFile[]) {
  const { store } = deps;
  const batch = createReadBatch(store);
  const wanted = draftsToRead(store, listing);
  if (wanted.some((w) => w.known)) deps.takeUnhanded();
  // Several reads are under way at once, so that a folder of new drafts does not wait out one
  // round trip per draft; they are taken in tree order all the same, as new drafts' places
  // depend on the order they arrive in.
  const reading: Promise<Draft | undefined>[] = [];
  let next = 0;
  const start = () => {
    if (next < wanted.length) {
      const { path } = wanted[next++];
      reading.push(tryRead(unread, path, () => cmd.draftRead(ws.dir, path)));
    }
  };
  for (let i = 0; i < READS_IN_FLIGHT; i++) start();
  for (let i = 0; i < wanted.length; i++) {
    const read = await reading[i];
    if (!store.isCurrent(ws)) return false;
    start();
    if (read) (wanted[i].known ? batch.reread : batch.arrived)(read);
  }
  batch.apply();
  return true;
}

async function readImages(store: VaultStore, ws: OpenWorkspace, listing: Listing, unread: UnreadFile[]) {
  let read: Record<string, string> = {};
  let count = 0;
  const apply = () => {
    if (count > 0) store.update({ images: { ...store.data.images, ...read } });
    read = {};
    count = 0;
  };
  for (const file of listing.files) {
    const path = file.path;
    if (!isImagePath(path)) continue;
    if (store.data.images[path] !== undefined && !listing.changed(path)) continue;
    const uri = await tryRead(unread, path, () => cmd.imageRead(ws.dir, path));
    if (!store.isCurrent(ws)) return;
    if (typeof uri !== 'string') continue;
    read[path] = uri;
    if (++count >= READS_PER_UPDATE) apply();
  }
  apply();
}

/**
 * Brings the model in line with the disk where `changedPaths` (as the watcher named them) lie.
 * Resolves to the files that could not be read: a file another program still holds may bring
 * no event of its own once it is free, so the caller tries them again.
 */
export async function reconcileChanges(deps: ReconcileDeps, changedPaths: string[]): Promise<UnreadFile[]> {
  const unread: UnreadFile[] = [];
  const ws = deps.store.openWorkspace();
  if (!ws) return unread;
  const roots = changeRoots(deps.store.data.tree, changedPaths);
  let listing = roots ? await listRoots(deps.store, ws, roots) : 'all';
  if (listing === 'all') listing = await listAll(deps, ws, changedPaths);
  if (!listing || !deps.store.isCurrent(ws)) return unread;
  dropGone(deps, listing);
  if (await readDrafts(deps, ws, listing, unread)) await readImages(deps.store, ws, listing, unread);
  return unread;
}
