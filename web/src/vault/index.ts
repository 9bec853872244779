// The open workspace: the model and its hook, the file tree and its handlers, the conflict bar,
// paths, the sample article and the records the native workspace commands exchange.
export { useVault } from './useVault';
export { activeDraftOf } from './model';
export { beginStartupRead } from './startupRead';
export { FileTree } from './FileTree';
export { useTreeHandlers } from './treeHandlers';
export { ConflictBar } from './ConflictBar';
export { baseName } from './paths';
export { sampleArticle } from './sample';
export type { Draft, TreeEntry, VaultState, WriteResult } from './types';
