// What the file tree asks of the workspace: new drafts and folders, renaming, moving, deleting and
// showing entries, storing images. Each changes the model at once, then takes the tree again.
import * as cmd from './commands';
import { baseName, isAtOrUnder, remapPath, stripExtension } from './paths';
import type { SaveQueue } from './saveQueue';
import { withoutStamp } from './stamps';
import { withoutKeys, type VaultStore } from './store';
import type { Draft, DraftConflict, TreeEntry, VaultOps } from './types';

export type EntryOps = Pick<
  VaultOps,
  'newDraft' | 'newFolder' | 'renameEntry' | 'moveEntry' | 'removeEntry' | 'revealEntry' | 'addImage'
> & {
  /** Lists the workspace again into `tree`; a failure becomes `error` and gives nothing. */
  refreshTree(): Promise<TreeEntry[] | undefined>;
};

export function createEntryOps(store: VaultStore, saves: Pick<SaveQueue, 'flush'>): EntryOps {
  async function refreshTree(): Promise<TreeEntry[] | undefined> {
    const ws = store.openWorkspace();
    if (!ws) return undefined;
    try {
      const tree = await cmd.vaultTree(ws.dir);
      if (!store.isCurrent(ws)) return undefined;
      store.update({ tree });
      return tree;
    } catch (err) {
      if (store.isCurrent(ws)) store.setError(err);
      return undefined;
    }
  }

  async function newDraft(name: string, content = '', parent = ''): Promise<Draft | undefined> {
    const ws = store.openWorkspace();
    if (!ws) return undefined;
    const draft = await cmd.draftCreate(ws.dir, parent, name, content);
    if (store.isCurrent(ws)) {
      store.update({ drafts: [draft, ...store.data.drafts.filter((d) => d.id !== draft.id)] });
      await refreshTree();
    }
    return draft;
  }

  async function newFolder(name: string, parent = ''): Promise<string | undefined> {
    const ws = store.openWorkspace();
    if (!ws) return undefined;
    const path = await cmd.dirCreate(ws.dir, parent, name);
    if (store.isCurrent(ws)) await refreshTree();
    return path;
  }

  function remapPaths(from: string, to: string) {
    const map = (p: string) => remapPath(p, from, to);
    const { dirtyIds, data } = store;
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
      conflicts[id] = id === conflict.id ? conflict : { ...conflict, id, diskStamp: undefined };
    }
    // A file renamed here gets a new change time on Linux, so the stamps read under the old
    // names are let go: until the next read or save the time alone decides.
    store.update({
      drafts: data.drafts.map((d) => (map(d.id) === d.id ? d : withoutStamp({ ...d, id: map(d.id) }))),
      images,
      conflicts,
    });
  }

  async function renameEntry(path: string, name: string): Promise<string | undefined> {
    const ws = store.openWorkspace();
    if (!ws) return undefined;
    await saves.flush();
    const newPath = await cmd.entryRename(ws.dir, path, name);
    if (store.isCurrent(ws)) {
      remapPaths(path, newPath);
      store.mapDraft(newPath, (d) => ({ ...d, name: stripExtension(baseName(newPath)) }));
      await refreshTree();
    }
    return newPath;
  }

  async function moveEntry(path: string, toParent: string): Promise<string | undefined> {
    const ws = store.openWorkspace();
    if (!ws) return undefined;
    await saves.flush();
    const newPath = await cmd.entryMove(ws.dir, path, toParent);
    if (store.isCurrent(ws)) {
      remapPaths(path, newPath);
      await refreshTree();
    }
    return newPath;
  }

  async function removeEntry(path: string): Promise<void> {
    const ws = store.openWorkspace();
    if (!ws) return;
    await cmd.entryDelete(ws.dir, path);
    if (!store.isCurrent(ws)) return;
    const gone = (p: string) => isAtOrUnder(p, path);
    for (const id of [...store.dirtyIds]) if (gone(id)) store.dirtyIds.delete(id);
    store.update({
      drafts: store.data.drafts.filter((d) => !gone(d.id)),
      images: withoutKeys(store.data.images, gone),
      conflicts: withoutKeys(store.data.conflicts, gone),
    });
    await refreshTree();
  }

  async function revealEntry(path: string): Promise<void> {
    const ws = store.openWorkspace();
    if (!ws) return;
    await cmd.entryReveal(ws.dir, path);
  }

  async function addImage(name: string, dataUrl: string): Promise<string | undefined> {
    const ws = store.openWorkspace();
    if (!ws) return undefined;
    const stored = await cmd.imageWrite(ws.dir, name, dataUrl);
    if (store.isCurrent(ws)) {
      store.update({ images: { ...store.data.images, [stored]: dataUrl } });
      await refreshTree();
    }
    return stored;
  }

  return { refreshTree, newDraft, newFolder, renameEntry, moveEntry, removeEntry, revealEntry, addImage };
}
