// The file tree's context menu: a popover at the pointer that stays inside the window.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { FilePlusIcon, FolderOpenIcon, FolderPlusIcon, GlobeIcon, PencilSimpleIcon, TrashIcon } from '@phosphor-icons/react';
import { placeMenu, type MenuPlacement } from './treeRows';
import { treeTexts as t } from './treeTexts';
import type { TreeEntry } from './types';

export interface TreeMenuState {
  x: number;
  y: number;
  /** Null for the empty area of the tree. */
  entry: TreeEntry | null;
}

export interface TreeMenuActions {
  onNewDraft(): void;
  onNewFolder(): void;
  onImportUrl(): void;
  onRename(): void;
  onReveal(): void;
  onDelete(): void;
}

interface TreeMenuProps extends TreeMenuActions {
  menu: TreeMenuState;
  onClose(): void;
}

const ICON = { size: 14, className: 'menu-icon' } as const;

export function TreeMenu({ menu, onClose, ...act }: TreeMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<MenuPlacement | null>(null);

  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    const size = { width: box.offsetWidth, height: box.offsetHeight };
    setPlace(placeMenu(menu.x, menu.y, size, { width: window.innerWidth, height: window.innerHeight }));
  }, [menu]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  const item = (label: string, icon: ReactNode, run: () => void) => (
    <button
      type="button"
      role="menuitem"
      className="menu-item"
      onClick={() => {
        onClose();
        run();
      }}
    >
      {icon}
      {label}
    </button>
  );

  return createPortal(
    <div
      ref={ref}
      className="popover tree-menu"
      role="menu"
      style={
        place
          ? { left: place.left, top: place.top, transformOrigin: place.transformOrigin }
          : { left: menu.x, top: menu.y, visibility: 'hidden' }
      }
      onContextMenu={(e) => {
        // The portal's events still bubble to the tree, which would open another menu.
        e.preventDefault();
        e.stopPropagation();
      }}
    >
      {item(t.newDraft, <FilePlusIcon {...ICON} />, act.onNewDraft)}
      {item(t.newFolder, <FolderPlusIcon {...ICON} />, act.onNewFolder)}
      {item(t.importUrl, <GlobeIcon {...ICON} />, act.onImportUrl)}
      {menu.entry && (
        <>
          <div className="menu-divider" role="separator" />
          {item(t.rename, <PencilSimpleIcon {...ICON} />, act.onRename)}
          {item(t.reveal, <FolderOpenIcon {...ICON} />, act.onReveal)}
          {item(t.remove, <TrashIcon {...ICON} />, act.onDelete)}
        </>
      )}
    </div>,
    document.body,
  );
}
