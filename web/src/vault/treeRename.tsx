// Renaming an entry in place: the row becomes a text field; Enter or leaving it commits, Escape
// cancels, and the tree asks for the rename only once.
import { useCallback, useEffect, useRef, useState } from 'react';
import { FileMdIcon, FolderIcon } from '@phosphor-icons/react';
import { renameCommit, renameStartText } from './treeRows';
import { rowIndent } from './TreeRowItem';
import type { TreeEntry } from './types';

export interface Renaming {
  path: string;
  text: string;
}

export function useTreeRename(onRename: (path: string, name: string) => void) {
  const [renaming, setRenaming] = useState<Renaming | null>(null);
  const startRename = useCallback((entry: TreeEntry) => setRenaming({ path: entry.path, text: renameStartText(entry) }), []);
  // One commit or cancel per rename: Enter followed by the blur of the vanishing input is one.
  const renameDone = useRef<string | null>(null);
  const finishRename = (commit: boolean) => {
    if (!renaming || renameDone.current === renaming.path) return;
    renameDone.current = renaming.path;
    setRenaming(null);
    const name = commit ? renameCommit(renaming.text) : null;
    if (name !== null) onRename(renaming.path, name);
  };
  useEffect(() => {
    if (renaming) renameDone.current = null;
  }, [renaming?.path]); // eslint-disable-line react-hooks/exhaustive-deps
  return { renaming, setRenaming, startRename, finishRename };
}

export interface RenameRowProps {
  entry: TreeEntry;
  depth: number;
  text: string;
  onText: (text: string) => void;
  onFinish: (commit: boolean) => void;
}

export function RenameRow({ entry, depth, text, onText, onFinish }: RenameRowProps) {
  const indent = { paddingLeft: rowIndent(depth) };
  return (
    <div className="tree-row renaming" role="treeitem" aria-selected={false}>
      <div className="tree-main" style={indent}>
        <span className="tree-caret" />
        {entry.children ? <FolderIcon size={14} className="tree-icon" /> : <FileMdIcon size={14} className="tree-icon" />}
        <input
          className="tree-rename-input"
          value={text}
          autoFocus
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => onText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              onFinish(true);
            } else if (e.key === 'Escape') {
              e.preventDefault();
              onFinish(false);
            }
          }}
          onBlur={() => onFinish(true)}
        />
      </div>
    </div>
  );
}
