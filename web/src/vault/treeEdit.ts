// One entry of the workspace tree found, replaced or removed by descending through its folders
// alone, so that a change on disk costs the branch it lies on, not a walk of the whole tree.
import { isAtOrUnder, parentPath } from './paths';
import type { TreeEntry } from './types';

/** The entry at `path`, or undefined when the tree has none there. */
export function entryAt(tree: TreeEntry[], path: string): TreeEntry | undefined {
  let list = tree;
  for (;;) {
    let folder: TreeEntry | undefined;
    for (const entry of list) {
      if (entry.path === path) return entry;
      if (entry.children && path.startsWith(entry.path + '/')) {
        folder = entry;
        break;
      }
    }
    if (!folder?.children) return undefined;
    list = folder.children;
  }
}

/** Compares lower-cased names by code point, which is the order of their UTF-8 bytes. */
export function compareNames(a: string, b: string): number {
  const x = a.toLowerCase();
  const y = b.toLowerCase();
  const n = Math.min(x.length, y.length);
  for (let i = 0; i < n; i++) {
    const c = x.codePointAt(i)!;
    const d = y.codePointAt(i)!;
    if (c !== d) return c - d;
    if (c > 0xffff) i += 1;
  }
  return x.length - y.length;
}

/** Tree order within one folder: folders first, then by lower-cased name. */
function compareEntries(a: TreeEntry, b: TreeEntry): number {
  if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
  return compareNames(a.name, b.name);
}

/**
 * Tree order of two paths neither of which lies under the other; `isDir` tells what each path
 * itself is (the folders above it are folders).
 */
export function comparePaths(a: string, aIsDir: boolean, b: string, bIsDir: boolean): number {
  const x = a.split('/');
  const y = b.split('/');
  let k = 0;
  while (k < x.length - 1 && k < y.length - 1 && x[k] === y[k]) k += 1;
  const xDir = k < x.length - 1 || aIsDir;
  const yDir = k < y.length - 1 || bIsDir;
  if (xDir !== yDir) return xDir ? -1 : 1;
  return compareNames(x[k], y[k]);
}

function placeIn(list: TreeEntry[], path: string, entry: TreeEntry | null): TreeEntry[] {
  const out = list.slice();
  const at = out.findIndex((e) => e.path === path);
  const before = at < 0 ? undefined : out[at];
  if (at >= 0) out.splice(at, 1);
  if (!entry) return at < 0 ? list : out;
  // An entry of the same name and kind keeps its place among names equal once lower-cased.
  if (before && before.name === entry.name && before.isDir === entry.isDir) {
    out.splice(at, 0, entry);
    return out;
  }
  let i = 0;
  while (i < out.length && compareEntries(out[i], entry) <= 0) i += 1;
  out.splice(i, 0, entry);
  return out;
}

/**
 * The tree with the entry at `path` replaced by `entry`, or removed when `entry` is null. The
 * folder that holds `path` must be in the tree (the root always is); otherwise the tree is given
 * back unchanged. Only the lists on the way to it are copied.
 */
export function withEntry(tree: TreeEntry[], path: string, entry: TreeEntry | null): TreeEntry[] {
  const parent = parentPath(path);
  const descend = (list: TreeEntry[], at: string): TreeEntry[] => {
    if (at === parent) return placeIn(list, path, entry);
    const i = list.findIndex((e) => e.children !== null && isAtOrUnder(parent, e.path));
    if (i < 0) return list;
    const folder = list[i];
    const children = descend(folder.children!, folder.path);
    if (children === folder.children) return list;
    const out = list.slice();
    out[i] = { ...folder, children };
    return out;
  };
  return descend(tree, '');
}

/**
 * The entries a list of changed paths comes to: each path once, none that lies under another, and
 * each lifted to the highest folder the tree does not know yet (a new folder is listed whole, as
 * the watcher may name only the files written into it). Null when the workspace itself changed.
 */
export function changeRoots(tree: TreeEntry[], paths: string[]): string[] | null {
  if (paths.includes('')) return null;
  const lifted = new Set<string>();
  for (let path of paths) {
    for (let up = parentPath(path); up !== '' && !entryAt(tree, up)?.children; up = parentPath(up)) path = up;
    lifted.add(path);
  }
  const under = (path: string) => {
    for (let up = parentPath(path); up !== ''; up = parentPath(up)) if (lifted.has(up)) return true;
    return false;
  };
  return [...lifted].filter((path) => !under(path));
}
