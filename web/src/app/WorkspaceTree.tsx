// The file tree as the Workspace wires it: every change goes to the workspace model or to a tree
// handler, and "import a web page" opens the import dialog for the folder.
import type { Dispatch } from 'react';
import { FileTree, type useTreeHandlers, type VaultState } from '../vault';
import type { ScreenAction } from './screenState';

export interface WorkspaceTreeProps {
  vault: VaultState;
  tree: ReturnType<typeof useTreeHandlers>;
  activeId: string;
  dispatch: Dispatch<ScreenAction>;
}

export function WorkspaceTree({ vault, tree, activeId, dispatch }: WorkspaceTreeProps) {
  return (
    <FileTree
      vaultDir={vault.dir ?? ''}
      onChangeVault={() => void vault.chooseVault()}
      tree={vault.tree}
      drafts={vault.drafts}
      activeId={activeId}
      images={vault.images}
      usedImageRefs={tree.usedImageRefs}
      onOpen={(id) => vault.setPrefs({ activeId: id })}
      onLocateImage={tree.onLocateImage}
      onReveal={(path) => void tree.onReveal(path)}
      onNewDraft={(parent) => void tree.onNewDraft(parent)}
      onNewFolder={(parent) => void tree.onNewFolder(parent)}
      onImportUrl={(parent) => dispatch({ type: 'openImport', parent })}
      onRename={(path, name) => void tree.onRename(path, name)}
      onDelete={(path) => void tree.onDelete(path)}
      onMove={(path, toParent) => void tree.onMove(path, toParent)}
      onCleanupImages={() => void tree.onCleanupImages()}
    />
  );
}
