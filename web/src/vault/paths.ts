// Tests and small operations on workspace-relative paths ("/"-separated).
import type { TreeEntry } from './types';

export const draftExtensions = ['md', 'markdown', 'txt'] as const;
export const imageExtensions = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'avif', 'bmp'] as const;

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The position of the extension's dot in a name, or -1 when it has none (".md" has none). */
function extensionDot(name: string): number {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? dot : -1;
}

export function fileExtension(path: string): string {
  const name = baseName(path);
  const dot = extensionDot(name);
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function isDraftPath(path: string): boolean {
  return (draftExtensions as readonly string[]).includes(fileExtension(path));
}

export function isImagePath(path: string): boolean {
  return (imageExtensions as readonly string[]).includes(fileExtension(path));
}

export function parentPath(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

export function stripExtension(name: string): string {
  const dot = extensionDot(name);
  return dot < 0 ? name : name.slice(0, dot);
}

/** Every file of the tree, depth-first in tree order. */
export function flattenTree(tree: TreeEntry[]): TreeEntry[] {
  const files: TreeEntry[] = [];
  const walk = (entries: TreeEntry[]) => {
    for (const entry of entries) {
      if (entry.children === null) files.push(entry);
      else walk(entry.children);
    }
  };
  walk(tree);
  return files;
}

/** Whether `path` is `root` itself or lies under it. */
export function isAtOrUnder(path: string, root: string): boolean {
  return path === root || path.startsWith(root + '/');
}

/** `path` as it reads after `from` was renamed or moved to `to`. */
export function remapPath(path: string, from: string, to: string): string {
  if (path === from) return to;
  if (path.startsWith(from + '/')) return to + path.slice(from.length);
  return path;
}
