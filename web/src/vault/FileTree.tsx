// The left column of the Workspace screen: the workspace folder as it lies on disk, with the
// actions on its entries. The tree only shows and asks; every change goes through a handler.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { BroomIcon, CaretUpDownIcon, FilePlusIcon, FolderOpenIcon, FolderPlusIcon, GlobeIcon } from '@phosphor-icons/react';
import { TreeMenu, type TreeMenuState } from './treeMenu';
import { folderOf, foldersAbove, unreferencedImages, vaultFolderName, visibleRows, type TreeRow } from './treeRows';
import { cacheImageSizes, imageSizeCache, imageSizeKey } from './treeThumbs';
import { treeTexts as t } from './treeTexts';
import { sameDraftList, settledDrafts } from './settledDrafts';
import type { VaultImages } from '../render';
import type { Draft, TreeEntry } from './types';
import { useIdleValue } from '../common';
import { TREE_ROW_PX, type RowRun } from './treeWindow';
import { RenameRow, useTreeRename } from './treeRename';
import { noRefs, TreeRowItem } from './TreeRowItem';
import { useRowActions } from './useRowActions';
import { useTreeWindow } from './useTreeWindow';

/** The runs of a long list that are in the page, each after a spacer of the rows left out before it. */
function windowedRows(rows: readonly TreeRow[], runs: readonly RowRun[], renderRow: (row: TreeRow) => ReactNode) {
  const out: ReactNode[] = [];
  let at = 0;
  // A NUL never stands in a path, so these keys meet no row's.
  const spacer = (rowsLeftOut: number) => (
    <div key={`\0gap${at}`} className="tree-spacer" aria-hidden="true" style={{ height: rowsLeftOut * TREE_ROW_PX }} />
  );
  for (const run of runs) {
    out.push(spacer(run.start - at));
    for (let i = run.start; i < run.end; i++) out.push(renderRow(rows[i]));
    at = run.end;
  }
  out.push(spacer(rows.length - at));
  return out;
}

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

export function FileTree(props: FileTreeProps) {
  const { tree, activeId, images, usedImageRefs } = props;
  // Typing in a long draft updates its row (the character count) when typing pauses.
  const drafts = useIdleValue(props.drafts, (held) => !sameDraftList(held, props.drafts) || settledDrafts(held, props.drafts));
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set(foldersAbove(activeId)));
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

  const toggle = useCallback(
    (path: string) =>
      setOpen((prev) => {
        const next = new Set(prev);
        if (!next.delete(path)) next.add(path);
        return next;
      }),
    [],
  );
  const { renaming, setRenaming, startRename, finishRename } = useTreeRename(props.onRename);
  const { actions, dragPath, dropTarget } = useRowActions(latest, toggle, startRename, setMenu);
  const closeMenu = useCallback(() => setMenu(null), []);
  const menuFolder = menu?.entry ? folderOf(menu.entry) : '';
  const { bodyRef, shown, windowed } = useTreeWindow(rows, renaming || dragPath !== null ? [renaming?.path, dragPath] : []);

  const renderRow = ({ entry, depth }: TreeRow) => {
    if (renaming?.path === entry.path) {
      return (
        <RenameRow
          key={entry.path}
          entry={entry}
          depth={depth}
          text={renaming.text}
          onText={(text) => setRenaming({ path: entry.path, text })}
          onFinish={finishRename}
        />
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

  return (
    <nav className="file-tree surface" aria-label={t.label} onContextMenu={(e) => e.preventDefault()}>
      <TreeHead {...props} />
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
          windowedRows(rows, shown, renderRow)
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

/** The workspace folder (a click changes it) and the new-draft, new-folder and import buttons. */
function TreeHead(props: FileTreeProps) {
  return (
    <div className="tree-head">
      <button
        type="button"
        className="tree-vault"
        aria-label={t.changeVault}
        title={t.vaultTip(props.vaultDir)}
        onClick={() => props.onChangeVault()}
      >
        <FolderOpenIcon size={13} weight="fill" className="tree-vault-icon" />
        <span className="tree-vault-name">{vaultFolderName(props.vaultDir)}</span>
        <CaretUpDownIcon size={11} className="tree-vault-caret" />
      </button>
      <button type="button" className="ghost-btn" title={t.newDraft} aria-label={t.newDraft} onClick={() => props.onNewDraft('')}>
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
  );
}
