// The left column of the Workspace screen: the workspace folder as it lies on disk, with the
// actions on its entries. The tree only shows and asks; every change goes through a handler.
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent } from 'react';
import {
  BroomIcon,
  CaretDownIcon,
  CaretRightIcon,
  CaretUpDownIcon,
  FileIcon,
  FileMdIcon,
  FilePlusIcon,
  FolderIcon,
  FolderOpenIcon,
  FolderPlusIcon,
  GlobeIcon,
  ImageIcon,
  PencilSimpleIcon,
  TrashIcon,
} from '@phosphor-icons/react';
import { TreeMenu, type TreeMenuState } from './treeMenu';
import {
  folderOf,
  foldersAbove,
  isUsefulDrop,
  renameCommit,
  renameStartText,
  rowView,
  unreferencedImages,
  vaultFolderName,
  visibleRows,
  type RowView,
  type TreeRow,
} from './treeRows';
import { cacheImageSizes, imageSizeCache, imageSizeKey } from './treeThumbs';
import { treeTexts as t } from './treeTexts';
import type { Draft, TreeEntry, VaultImages } from './types';

export interface FileTreeProps {
  vaultDir: string;
  onChangeVault: () => void;
  tree: TreeEntry[];
  drafts: Draft[];
  activeId: string;
  images: VaultImages;
  usedImageRefs: Set<string>;
  onOpen: (id: string) => void;
  onLocateImage: (path: string) => void;
  onReveal: (path: string) => void;
  onNewDraft: (parent: string) => void;
  onNewFolder: (parent: string) => void;
  onImportUrl: (parent: string) => void;
  onRename: (path: string, name: string) => void;
  onDelete: (path: string) => void;
  onMove: (path: string, toParent: string) => void;
  onCleanupImages: () => void;
}

interface Renaming {
  path: string;
  text: string;
}

/** Tree row indent: 6 px, then 11 px per level. */
export const rowIndent = (depth: number) => 6 + depth * 11;

export function FileTree(props: FileTreeProps) {
  const { tree, drafts, activeId, images, usedImageRefs } = props;
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set(foldersAbove(activeId)));
  const [renaming, setRenaming] = useState<Renaming | null>(null);
  const [dragPath, setDragPath] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [menu, setMenu] = useState<TreeMenuState | null>(null);
  const [mountTime] = useState(Date.now);
  const [, setSizesShown] = useState(0);

  // The folders above the active draft open with it; only the user closes a folder.
  useEffect(() => {
    const above = foldersAbove(activeId);
    if (above.length === 0) return;
    setOpen((prev) => (above.every((p) => prev.has(p)) ? prev : new Set([...prev, ...above])));
  }, [activeId]);

  const rows = useMemo(() => visibleRows(tree, open), [tree, open]);
  const draftById = useMemo(() => new Map(drafts.map((d) => [d.id, d])), [drafts]);
  const unreferenced = useMemo(() => unreferencedImages(images, usedImageRefs), [images, usedImageRefs]);

  // Thumbnail sizes for the tooltips, decoded one by one; a newer set of rows stops the pass.
  useEffect(() => {
    let stopped = false;
    const paths = rows.filter((r) => !r.entry.children && images[r.entry.path]).map((r) => r.entry.path);
    void cacheImageSizes(paths, images, () => stopped).then((cached) => {
      if (cached && !stopped) setSizesShown((n) => n + 1);
    });
    return () => {
      stopped = true;
    };
  }, [rows, images]);

  const toggle = (path: string) =>
    setOpen((prev) => {
      const next = new Set(prev);
      if (!next.delete(path)) next.add(path);
      return next;
    });

  const runOpen = (entry: TreeEntry, view: RowView) => {
    switch (view.kind) {
      case 'folder':
        return toggle(entry.path);
      case 'draft':
      case 'newDraft':
        return props.onOpen(entry.path);
      case 'thumb':
      case 'image':
        return props.onLocateImage(entry.path);
      default:
        return props.onReveal(entry.path);
    }
  };

  const startRename = (entry: TreeEntry) => setRenaming({ path: entry.path, text: renameStartText(entry) });

  // One commit or cancel per rename: Enter followed by the blur of the vanishing input is one.
  const renameDone = useRef<string | null>(null);
  const finishRename = (commit: boolean) => {
    if (!renaming || renameDone.current === renaming.path) return;
    renameDone.current = renaming.path;
    setRenaming(null);
    const name = commit ? renameCommit(renaming.text) : null;
    if (name !== null) props.onRename(renaming.path, name);
  };
  useEffect(() => {
    if (renaming) renameDone.current = null;
  }, [renaming?.path]); // eslint-disable-line react-hooks/exhaustive-deps

  // The dragged path is read by the next drag event, which may come before the next render.
  const dragging = useRef<string | null>(null);
  const startDrag = (e: DragEvent, path: string) => {
    e.dataTransfer.setData('text/plain', path);
    e.dataTransfer.effectAllowed = 'move';
    dragging.current = path;
    setDragPath(path);
  };
  const endDrag = () => {
    dragging.current = null;
    setDragPath(null);
    setDropTarget(null);
  };
  const dragOver = (e: DragEvent, target: string) => {
    if (dragging.current === null) return; // only entries dragged out of the tree itself
    e.preventDefault();
    e.stopPropagation();
    e.dataTransfer.dropEffect = 'move';
    setDropTarget(target);
  };
  const drop = (e: DragEvent, target: string) => {
    const path = dragging.current;
    if (path === null) return;
    e.preventDefault();
    e.stopPropagation();
    endDrag();
    if (isUsefulDrop(path, target)) props.onMove(path, target);
  };

  const openMenu = (e: MouseEvent, entry: TreeEntry | null) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, entry });
  };
  const closeMenu = useCallback(() => setMenu(null), []);
  const menuFolder = menu?.entry ? folderOf(menu.entry) : '';

  const renderRow = ({ entry, depth }: TreeRow) => {
    const indent = { paddingLeft: rowIndent(depth) };
    if (renaming?.path === entry.path) {
      return (
        <div key={entry.path} className="tree-row renaming" role="treeitem" aria-selected={false}>
          <div className="tree-main" style={indent}>
            <span className="tree-caret" />
            {entry.children ? <FolderIcon size={14} className="tree-icon" /> : <FileMdIcon size={14} className="tree-icon" />}
            <input
              className="tree-rename-input"
              value={renaming.text}
              autoFocus
              onFocus={(e) => e.currentTarget.select()}
              onChange={(e) => setRenaming({ path: entry.path, text: e.currentTarget.value })}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  finishRename(true);
                } else if (e.key === 'Escape') {
                  e.preventDefault();
                  finishRename(false);
                }
              }}
              onBlur={() => finishRename(true)}
            />
          </div>
        </div>
      );
    }

    const view = rowView(entry, {
      draft: draftById.get(entry.path),
      images,
      usedImageRefs,
      now: mountTime,
      imageSize: images[entry.path] ? imageSizeCache.get(imageSizeKey(entry.path, images[entry.path])) : undefined,
    });
    const isFolder = view.kind === 'folder';
    const isOpen = isFolder && open.has(entry.path);
    const active = !isFolder && entry.path === activeId;
    const classes = ['tree-row', `kind-${view.kind}`];
    if (active) classes.push('active');
    if (dragPath === entry.path) classes.push('dragging');
    if (isFolder && dropTarget === entry.path) classes.push('drop-target');

    return (
      <div
        key={entry.path}
        className={classes.join(' ')}
        role="treeitem"
        aria-selected={active}
        aria-expanded={isFolder ? isOpen : undefined}
        aria-level={depth + 1}
        data-path={entry.path}
        draggable
        onDragStart={(e) => startDrag(e, entry.path)}
        onDragOver={(e) => dragOver(e, folderOf(entry))}
        onDrop={(e) => drop(e, folderOf(entry))}
        onDragEnd={endDrag}
        onContextMenu={(e) => openMenu(e, entry)}
      >
        <button type="button" className="tree-main" style={indent} title={view.tooltip} onClick={() => runOpen(entry, view)}>
          <span className="tree-caret">
            {isFolder && (isOpen ? <CaretDownIcon size={11} weight="bold" /> : <CaretRightIcon size={11} weight="bold" />)}
          </span>
          <RowIcon view={view} open={isOpen} dataUri={images[entry.path]} />
          <span className="tree-name">{view.name}</span>
          {view.unreferenced && <span className="tree-dot" title={t.unreferenced} />}
        </button>
        {view.meta && <span className="tree-meta">{view.meta}</span>}
        <span className="tree-actions">
          <button
            type="button"
            className="tree-act"
            title={t.rename}
            aria-label={t.renameLabel(entry.name)}
            onClick={() => startRename(entry)}
          >
            <PencilSimpleIcon size={12} />
          </button>
          <button
            type="button"
            className="tree-act danger"
            title={t.remove}
            aria-label={t.removeLabel(entry.name)}
            onClick={() => props.onDelete(entry.path)}
          >
            <TrashIcon size={12} />
          </button>
        </span>
      </div>
    );
  };

  const folderName = vaultFolderName(props.vaultDir);
  return (
    <nav className="file-tree surface" aria-label={t.label} onContextMenu={(e) => e.preventDefault()}>
      <div className="tree-head">
        <button
          type="button"
          className="tree-vault"
          aria-label={t.changeVault}
          title={t.vaultTip(props.vaultDir)}
          onClick={() => props.onChangeVault()}
        >
          <FolderOpenIcon size={13} weight="fill" className="tree-vault-icon" />
          <span className="tree-vault-name">{folderName}</span>
          <CaretUpDownIcon size={11} className="tree-vault-caret" />
        </button>
        <button type="button" className="ghost-btn" title={t.newDraft} aria-label={t.newDraft} onClick={() => props.onNewDraft('')}>
          <FilePlusIcon size={14} />
        </button>
        <button type="button" className="ghost-btn" title={t.newFolder} aria-label={t.newFolder} onClick={() => props.onNewFolder('')}>
          <FolderPlusIcon size={14} />
        </button>
        <button type="button" className="ghost-btn" title={t.importUrlTip} aria-label={t.importUrl} onClick={() => props.onImportUrl('')}>
          <GlobeIcon size={14} />
        </button>
      </div>
      <div
        className={'tree-body scroll-thin' + (dropTarget === '' ? ' drop-target' : '')}
        role="tree"
        aria-label={t.label}
        onDragOver={(e) => dragOver(e, '')}
        onDrop={(e) => drop(e, '')}
        onContextMenu={(e) => openMenu(e, null)}
      >
        {rows.length === 0 ? <div className="tree-empty">{t.empty}</div> : rows.map(renderRow)}
        {unreferenced.length > 0 && (
          <button type="button" className="tree-cleanup" onClick={() => props.onCleanupImages()}>
            <BroomIcon size={13} />
            {t.cleanup(unreferenced.length)}
          </button>
        )}
      </div>
      {menu && (
        <TreeMenu
          menu={menu}
          onClose={closeMenu}
          onNewDraft={() => props.onNewDraft(menuFolder)}
          onNewFolder={() => props.onNewFolder(menuFolder)}
          onImportUrl={() => props.onImportUrl(menuFolder)}
          onRename={() => menu.entry && startRename(menu.entry)}
          onReveal={() => menu.entry && props.onReveal(menu.entry.path)}
          onDelete={() => menu.entry && props.onDelete(menu.entry.path)}
        />
      )}
    </nav>
  );
}

function RowIcon({ view, open, dataUri }: { view: RowView; open: boolean; dataUri: string | undefined }) {
  switch (view.kind) {
    case 'folder':
      return open ? <FolderOpenIcon size={14} className="tree-icon" /> : <FolderIcon size={14} className="tree-icon" />;
    case 'draft':
    case 'newDraft':
      return <FileMdIcon size={14} className="tree-icon" />;
    case 'thumb':
      return <img className="tree-thumb" src={dataUri} alt="" draggable={false} />;
    case 'image':
      return <ImageIcon size={14} className="tree-icon" />;
    default:
      return <FileIcon size={14} className="tree-icon" />;
  }
}

// The Workspace's handlers for the tree live beside it.
export { useTreeHandlers, createTreeHandlers, usedImageRefsOf } from './treeHandlers';
export type { TreeHandlers, TreeWiring } from './treeHandlers';
