// One row of the file tree: an entry with its icon, name and count, its actions and its part in a
// drag. A row re-renders only when what it shows changes.
import { memo, type DragEvent, type MouseEvent } from 'react';
import {
  CaretDownIcon,
  CaretRightIcon,
  FileIcon,
  FileMdIcon,
  FolderIcon,
  FolderOpenIcon,
  ImageIcon,
  PencilSimpleIcon,
  TrashIcon,
} from '@phosphor-icons/react';
import type { VaultImages } from '../render';
import { folderOf, rowView, type RowView } from './treeRows';
import { treeTexts as t } from './treeTexts';
import type { Draft, TreeEntry } from './types';

/** Tree row indent: 6 px, then 11 px per level. */
export const rowIndent = (depth: number) => 6 + depth * 11;

/** The handlers every row shares; stable for the tree's lifetime. */
export interface RowActions {
  open(entry: TreeEntry, view: RowView): void;
  rename(entry: TreeEntry): void;
  remove(path: string): void;
  startDrag(e: DragEvent, path: string): void;
  endDrag(): void;
  dragOver(e: DragEvent, target: string): void;
  drop(e: DragEvent, target: string): void;
  openMenu(e: MouseEvent, entry: TreeEntry | null): void;
}

export const noRefs: ReadonlySet<string> = new Set();

export interface TreeRowItemProps {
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

export const TreeRowItem = memo(function TreeRowItem(props: TreeRowItemProps) {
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
