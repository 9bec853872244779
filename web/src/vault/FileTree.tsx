// The left column of the Workspace screen: the workspace folder as it lies on disk, with the
// actions on its entries. The tree only shows and asks; every change goes through a handler.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent } from 'react';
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
import { sameDraftList, settledDrafts } from './settledDrafts';
import type { VaultImages } from '../render';
import type { Draft, TreeEntry } from './types';
import { useIdleValue } from '../common';
import { rowWindow, TREE_ROW_PX, WINDOW_STEP_PX } from './treeWindow';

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
  const { tree, activeId, images, usedImageRefs } = props;
  // Typing in a long draft updates its row (the character count) when typing pauses.
  const drafts = useIdleValue(props.drafts, (held) => !sameDraftList(held, props.drafts) || settledDrafts(held, props.drafts));
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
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

  // The part of a long list that is in the page follows the tree body's scrolling and height.
  const bodyRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  useLayoutEffect(() => {
    const el = bodyRef.current;
    if (!el) return;
    // Scrolling re-renders the tree only when the view has moved by a step of rows.
    const read = () => {
      const top = Math.floor(el.scrollTop / WINDOW_STEP_PX) * WINDOW_STEP_PX;
      const height = el.clientHeight;
      setView((v) => (v.top === top && v.height === height ? v : { top, height }));
    };
    read();
    el.addEventListener('scroll', read, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(read);
    observer?.observe(el);
    return () => {
      el.removeEventListener('scroll', read);
      observer?.disconnect();
    };
  }, []);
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

  const toggle = useCallback(
    (path: string) =>
      setOpen((prev) => {
        const next = new Set(prev);
        if (!next.delete(path)) next.add(path);
        return next;
      }),
    [],
  );

  const startRename = useCallback((entry: TreeEntry) => setRenaming({ path: entry.path, text: renameStartText(entry) }), []);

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
  // One set of handlers for every row, bound to the latest props: a row re-renders only when
  // what it shows changes.
  const actions = useMemo<RowActions>(() => {
    const endDrag = () => {
      dragging.current = null;
      setDragPath(null);
      setDropTarget(null);
    };
    return {
      open(entry, view) {
        switch (view.kind) {
          case 'folder':
            return toggle(entry.path);
          case 'draft':
          case 'newDraft':
            return latest.current.onOpen(entry.path);
          case 'thumb':
          case 'image':
            return latest.current.onLocateImage(entry.path);
          default:
            return latest.current.onReveal(entry.path);
        }
      },
      rename: startRename,
      remove: (path) => latest.current.onDelete(path),
      startDrag(e, path) {
        e.dataTransfer.setData('text/plain', path);
        e.dataTransfer.effectAllowed = 'move';
        dragging.current = path;
        setDragPath(path);
      },
      endDrag,
      dragOver(e, target) {
        if (dragging.current === null) return; // only entries dragged out of the tree itself
        e.preventDefault();
        e.stopPropagation();
        e.dataTransfer.dropEffect = 'move';
        setDropTarget(target);
      },
      drop(e, target) {
        const path = dragging.current;
        if (path === null) return;
        e.preventDefault();
        e.stopPropagation();
        endDrag();
        if (isUsefulDrop(path, target)) latest.current.onMove(path, target);
      },
      openMenu(e, entry) {
        e.preventDefault();
        e.stopPropagation();
        setMenu({ x: e.clientX, y: e.clientY, entry });
      },
    };
  }, [toggle, startRename]);
  const closeMenu = useCallback(() => setMenu(null), []);
  const menuFolder = menu?.entry ? folderOf(menu.entry) : '';

  const renderRow = ({ entry, depth }: TreeRow) => {
    if (renaming?.path === entry.path) {
      const indent = { paddingLeft: rowIndent(depth) };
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

    const image = images[entry.path];
    return (
      <TreeRowItem
        key={entry.path}
        entry={entry}
        depth={depth}
        draft={draftById.get(entry.path)}
        images={images}
        usedImageRefs={image ? usedImageRefs : noRefs}
        now={mountTime}
        imageSize={image ? imageSizeCache.get(imageSizeKey(entry.path, image)) : undefined}
        isOpen={!!entry.children && open.has(entry.path)}
        active={entry.path === activeId}
        dragging={dragPath === entry.path}
        dropTarget={dropTarget === entry.path}
        actions={actions}
      />
    );
  };

  const pinned: number[] = [];
  if (renaming || dragPath !== null)
    rows.forEach((r, i) => {
      if (r.entry.path === renaming?.path || r.entry.path === dragPath) pinned.push(i);
    });
  const shownRows = rowWindow(rows.length, view.top, view.height, pinned);
  const windowed = shownRows.start > 0 || shownRows.end < rows.length;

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
        <button
          type="button"
          className="ghost-btn"
          title={t.newDraft}
          aria-label={t.newDraft}
          onClick={() => props.onNewDraft('')}
        >
          <FilePlusIcon size={14} />
        </button>
        <button
          type="button"
          className="ghost-btn"
          title={t.newFolder}
          aria-label={t.newFolder}
          onClick={() => props.onNewFolder('')}
        >
          <FolderPlusIcon size={14} />
        </button>
        <button
          type="button"
          className="ghost-btn"
          title={t.importUrlTip}
          aria-label={t.importUrl}
          onClick={() => props.onImportUrl('')}
        >
          <GlobeIcon size={14} />
        </button>
      </div>
      <div
        ref={bodyRef}
        className={'tree-body scroll-thin' + (dropTarget === '' ? ' drop-target' : '')}
        role="tree"
        aria-label={t.label}
        onDragOver={(e) => actions.dragOver(e, '')}
        onDrop={(e) => actions.drop(e, '')}
        onContextMenu={(e) => actions.openMenu(e, null)}
      >
        {rows.length === 0 ? (
          <div className="tree-empty">{t.empty}</div>
        ) : windowed ? (
          <>
            <div className="tree-spacer" aria-hidden="true" style={{ height: shownRows.start * TREE_ROW_PX }} />
            {rows.slice(shownRows.start, shownRows.end).map(renderRow)}
            <div className="tree-spacer" aria-hidden="true" style={{ height: (rows.length - shownRows.end) * TREE_ROW_PX }} />
          </>
        ) : (
          rows.map(renderRow)
        )}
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

/** The handlers every row shares; stable for the tree's lifetime. */
interface RowActions {
  open(entry: TreeEntry, view: RowView): void;
  rename(entry: TreeEntry): void;
  remove(path: string): void;
  startDrag(e: DragEvent, path: string): void;
  endDrag(): void;
  dragOver(e: DragEvent, target: string): void;
  drop(e: DragEvent, target: string): void;
  openMenu(e: MouseEvent, entry: TreeEntry | null): void;
}

const noRefs: ReadonlySet<string> = new Set();

interface TreeRowItemProps {
  entry: TreeEntry;
  depth: number;
  draft: Draft | undefined;
  images: VaultImages;
  usedImageRefs: ReadonlySet<string>;
  now: number;
  imageSize: { w: number; h: number } | undefined;
  isOpen: boolean;
  active: boolean;
  dragging: boolean;
  dropTarget: boolean;
  actions: RowActions;
}

const TreeRowItem = memo(function TreeRowItem(props: TreeRowItemProps) {
  const { entry, depth, images, isOpen, actions } = props;
  const view = rowView(entry, {
    draft: props.draft,
    images,
    usedImageRefs: props.usedImageRefs,
    now: props.now,
    imageSize: props.imageSize,
  });
  const isFolder = view.kind === 'folder';
  const active = !isFolder && props.active;
  const classes = ['tree-row', `kind-${view.kind}`];
  if (active) classes.push('active');
  if (props.dragging) classes.push('dragging');
  if (isFolder && props.dropTarget) classes.push('drop-target');

  return (
    <div
      className={classes.join(' ')}
      role="treeitem"
      aria-selected={active}
      aria-expanded={isFolder ? isOpen : undefined}
      aria-level={depth + 1}
      data-path={entry.path}
      draggable
      onDragStart={(e) => actions.startDrag(e, entry.path)}
      onDragOver={(e) => actions.dragOver(e, folderOf(entry))}
      onDrop={(e) => actions.drop(e, folderOf(entry))}
      onDragEnd={actions.endDrag}
      onContextMenu={(e) => actions.openMenu(e, entry)}
    >
      <button
        type="button"
        className="tree-main"
        style={{ paddingLeft: rowIndent(depth) }}
        title={view.tooltip}
        onClick={() => actions.open(entry, view)}
      >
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
          onClick={() => actions.rename(entry)}
        >
          <PencilSimpleIcon size={12} />
        </button>
        <button
          type="button"
          className="tree-act danger"
          title={t.remove}
          aria-label={t.removeLabel(entry.name)}
          onClick={() => actions.remove(entry.path)}
        >
          <TrashIcon size={12} />
        </button>
      </span>
    </div>
  );
});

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
