// What the file tree shows, worked out from the workspace model without touching the page: the
// visible rows, what each row reads, and which images no draft uses.
import { countCharacters } from '../editor';
import { formatSize, relativeTime } from '../common';
import { baseName, isDraftPath, isImagePath, parentPath, stripExtension } from './paths';
import { treeTexts as t } from './treeTexts';
import type { VaultImages } from '../render';
import type { Draft, TreeEntry } from './types';

export interface TreeRow {
  entry: TreeEntry;
  depth: number;
}

/** The entries depth-first in tree order; a folder's children only while it is open. */
export function visibleRows(tree: TreeEntry[], open: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (entries: TreeEntry[], depth: number) => {
    for (const entry of entries) {
      rows.push({ entry, depth });
      if (entry.children && open.has(entry.path)) walk(entry.children, depth + 1);
    }
  };
  walk(tree, 0);
  return rows;
}

/** The folders above a draft, outermost first: a/b/c.md gives a and a/b. */
export function foldersAbove(id: string): string[] {
  const out: string[] = [];
  for (let slash = id.indexOf('/'); slash > 0; slash = id.indexOf('/', slash + 1)) out.push(id.slice(0, slash));
  return out;
}

/** The workspace folder's own name: its last non-empty segment, "/" or "\" separated. */
export function vaultFolderName(dir: string): string {
  const parts = dir.split(/[\\/]/).filter((s) => s !== '');
  return parts.length ? parts[parts.length - 1] : t.vaultFallback;
}

/** Image paths with a data URI whose path and file name are both unused by every draft. */
export function unreferencedImages(images: VaultImages, usedImageRefs: ReadonlySet<string>): string[] {
  return Object.keys(images).filter((path) => !!images[path] && !usedImageRefs.has(path) && !usedImageRefs.has(baseName(path)));
}

/** Whether a draft refers to the image at this path, by path or by file name. */
export function isImageReferenced(path: string, usedImageRefs: ReadonlySet<string>): boolean {
  return usedImageRefs.has(path) || usedImageRefs.has(baseName(path));
}

export type RowKind = 'folder' | 'draft' | 'newDraft' | 'thumb' | 'image' | 'file';

export function rowKind(entry: TreeEntry, draft: Draft | undefined, images: VaultImages): RowKind {
  if (entry.children) return 'folder';
  if (isDraftPath(entry.path)) return draft ? 'draft' : 'newDraft';
  if (images[entry.path]) return 'thumb';
  if (isImagePath(entry.path)) return 'image';
  return 'file';
}

// Draft records are replaced when their text changes, so a count kept per record stays right.
const charCounts = new WeakMap<Draft, number>();

function charCountOf(draft: Draft): number {
  let n = charCounts.get(draft);
  if (n === undefined) {
    n = countCharacters(draft.content);
    charCounts.set(draft, n);
  }
  return n;
}

export interface RowView {
  kind: RowKind;
  name: string;
  meta: string;
  tooltip: string;
  unreferenced: boolean;
}

export interface RowContext {
  draft: Draft | undefined;
  images: VaultImages;
  usedImageRefs: ReadonlySet<string>;
  /** The moment every relative time of the tree is measured against. */
  now: number;
  /** The decoded size of the row's image, when known. */
  imageSize?: { w: number; h: number };
}

export function rowView(entry: TreeEntry, ctx: RowContext): RowView {
  const kind = rowKind(entry, ctx.draft, ctx.images);
  const size = formatSize(entry.size);
  const plain = (meta: string, tooltip = entry.path + t.moreActions): RowView => ({
    kind,
    name: entry.name,
    meta,
    tooltip,
    unreferenced: false,
  });
  switch (kind) {
    case 'folder':
      return plain(t.folderMeta(entry.children!.length), entry.path);
    case 'draft': {
      const draft = ctx.draft!;
      const n = charCountOf(draft);
      return {
        kind,
        name: stripExtension(entry.name),
        meta: t.chars(n),
        // The tooltip gives the exact count; the meta text abbreviates it.
        tooltip: `${entry.path}\n${n} 字 · ${relativeTime(draft.updatedAt, ctx.now)}`,
        unreferenced: false,
      };
    }
    case 'newDraft':
      return { kind, name: stripExtension(entry.name), meta: '', tooltip: entry.path, unreferenced: false };
    case 'thumb': {
      const unreferenced = !isImageReferenced(entry.path, ctx.usedImageRefs);
      const dims = ctx.imageSize ? `${ctx.imageSize.w}×${ctx.imageSize.h} · ` : '';
      const tail = unreferenced ? ` · ${t.unreferenced}` : '';
      return { kind, name: entry.name, meta: size, tooltip: `${entry.path}\n${dims}${size}${tail}`, unreferenced };
    }
    default:
      return plain(size);
  }
}

/** The folder a row stands for as a drop target or a menu's target: itself, else its parent. */
export function folderOf(entry: TreeEntry): string {
  return entry.children ? entry.path : parentPath(entry.path);
}

/** Whether dropping `path` onto the folder `target` ("" for the root) moves anything. */
export function isUsefulDrop(path: string, target: string): boolean {
  if (target === parentPath(path) || target === path) return false;
  return !target.startsWith(path + '/');
}

/** The text the rename input starts with: a file's whole name, a draft's without its extension. */
export function renameStartText(entry: TreeEntry): string {
  return !entry.children && isDraftPath(entry.path) ? stripExtension(entry.name) : entry.name;
}

/** The name a rename commits, or null when the input held only blanks. */
export function renameCommit(text: string): string | null {
  const name = text.trim();
  return name === '' ? null : name;
}

export interface MenuPlacement {
  left: number;
  top: number;
  transformOrigin: string;
}

export const MENU_MARGIN = 8;

/** Where a menu of this size opens at the pointer so that it stays inside the window. */
export function placeMenu(
  x: number,
  y: number,
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): MenuPlacement {
  const m = MENU_MARGIN;
  const flipX = x + size.width + m > viewport.width;
  const flipY = y + size.height + m > viewport.height;
  return {
    left: flipX ? Math.max(m, x - size.width) : x,
    top: flipY ? Math.max(m, viewport.height - size.height - m) : y,
    transformOrigin: `${flipY ? 'bottom' : 'top'} ${flipX ? 'right' : 'left'}`,
  };
}
