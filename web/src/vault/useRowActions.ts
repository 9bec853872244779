// The handlers every row of the tree shares, bound to the latest props, so that a row re-renders
// only when what it shows changes: opening, renaming, removing, the context menu, and moving an
// entry by dragging it onto a folder.
import { useMemo, useRef, useState } from 'react';
import type { TreeMenuState } from './treeMenu';
import { isUsefulDrop } from './treeRows';
import type { RowActions } from './TreeRowItem';
import type { TreeEntry } from './types';

export interface RowHandlers {
  onOpen: (id: string) => void;
  onLocateImage: (path: string) => void;
  onReveal: (path: string) => void;
  onDelete: (path: string) => void;
  onMove: (path: string, toParent: string) => void;
}

export function useRowActions(
  latest: { readonly current: RowHandlers },
  toggle: (path: string) => void,
  startRename: (entry: TreeEntry) => void,
  setMenu: (menu: TreeMenuState) => void,
) {
  const [dragPath, setDragPath] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  // The dragged path is read by the next drag event, which may come before the next render.
  const dragging = useRef<string | null>(null);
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
  }, [latest, toggle, startRename, setMenu]);
  return { actions, dragPath, dropTarget };
}
