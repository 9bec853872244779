export type {
  Draft,
  DraftConflict,
  TreeEntry,
  VaultData,
  VaultImages,
  VaultLoad,
  VaultOps,
  VaultPrefs,
  VaultState,
  VaultStatus,
  WriteResult,
} from './types';
export { useVault } from './useVault';
export {
  createVaultModel,
  defaultPrefs,
  mergePrefs,
  activeDraftOf,
  AUTOSAVE_MS,
  PREFS_WRITE_MS,
  WATCH_SETTLE_MS,
  RELOAD_THRESHOLD_MS,
} from './model';
export type { VaultModel } from './model';
export { ConflictBar } from './ConflictBar';
export type { ConflictBarProps } from './ConflictBar';
export { confirmDanger, saveFileAs } from './dialogs';
export { safeFileName, relativeTime, formatSize } from './format';
export {
  draftExtensions,
  imageExtensions,
  fileExtension,
  isDraftPath,
  isImagePath,
  parentPath,
  flattenTree,
  stripExtension,
  baseName,
  isAtOrUnder,
  remapPath,
} from './paths';
export { sampleArticle, SAMPLE_DRAFT_NAME } from './sample';
