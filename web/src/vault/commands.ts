// The native workspace commands, one thin typed call each, with the argument objects the
// dispatcher expects.
import { invokeCommand } from '../shell';
import type { Draft, FileStamp, TextDigest, TreeEntry, VaultLoad, VaultPrefs, WriteResult } from './types';

export const VAULT_CHANGE = 'vault:change';

export const vaultRecall = () => invokeCommand<string | null>('vault_recall', {});
export const vaultLoad = (dir: string) => invokeCommand<VaultLoad>('vault_load', { dir });
export const vaultTree = (dir: string) => invokeCommand<TreeEntry[]>('vault_tree', { dir });
/** The entry at `path` with everything beneath it, as the whole tree holds it: [entry], or [] when there is none. */
export const vaultTreeAt = (dir: string, path: string) => invokeCommand<TreeEntry[]>('vault_tree', { dir, path });
export const vaultRemember = (dir: string) => invokeCommand<null>('vault_remember', { dir });
export const vaultWatch = (dir: string) => invokeCommand<null>('vault_watch', { dir });

export const draftRead = (dir: string, id: string) => invokeCommand<Draft>('draft_read', { dir, id });
/**
 * Without a base stamp (an undefined key is left out of the call) the native side tests the time
 * alone; with the base text's digest, a file whose time or stamp moved but which still holds that
 * text is written all the same.
 */
export const draftWrite = (
  dir: string,
  id: string,
  content: string,
  baseUpdatedAt: number,
  baseStamp?: FileStamp,
  baseDigest?: TextDigest,
) => invokeCommand<WriteResult>('draft_write', { dir, id, content, baseUpdatedAt, baseStamp, baseDigest });
export const draftCreate = (dir: string, parent: string, name: string, content: string) =>
  invokeCommand<Draft>('draft_create', { dir, parent, name, content });

export const dirCreate = (dir: string, parent: string, name: string) =>
  invokeCommand<string>('dir_create', { dir, parent, name });
export const entryRename = (dir: string, path: string, name: string) =>
  invokeCommand<string>('entry_rename', { dir, path, name });
export const entryMove = (dir: string, path: string, toParent: string) =>
  invokeCommand<string>('entry_move', { dir, path, toParent });
export const entryDelete = (dir: string, path: string) => invokeCommand<null>('entry_delete', { dir, path });
export const entryReveal = (dir: string, path: string) => invokeCommand<null>('entry_reveal', { dir, path });

export const imageRead = (dir: string, path: string) => invokeCommand<string>('image_read', { dir, path });
export const imageWrite = (dir: string, name: string, dataUrl: string) =>
  invokeCommand<string>('image_write', { dir, name, dataUrl });

export const prefsWrite = (dir: string, prefs: VaultPrefs) => invokeCommand<null>('prefs_write', { dir, prefs });

/** A command failure as the text to show: the native side rejects with the text itself. */
export function failureText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}
