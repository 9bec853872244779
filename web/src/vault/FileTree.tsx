// The left column of the Workspace screen: the workspace folder as it lies on disk.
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

export function FileTree(_props: FileTreeProps) {
  return <nav className="file-tree surface" aria-label="文件" />;
}

// The Workspace's handlers for the tree live beside it.
export { useTreeHandlers, createTreeHandlers, usedImageRefsOf } from './treeHandlers';
export type { TreeHandlers, TreeWiring } from './treeHandlers';
