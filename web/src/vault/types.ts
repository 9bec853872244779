// The records the native workspace commands exchange with the page, and the page's model of the
// open workspace.
import type { VaultImages } from '../render';

/**
 * Which file a name held, beyond its time: its identity on disk, its size and, on Linux, its
 * change time, as one opaque text. Two differing stamps are two different versions of the file
 * even when their times agree; a record without one is judged by its time alone.
 */
export type FileStamp = string;

/**
 * A fingerprint of a draft's text as the native side reads it, opaque to the page. Sent back with
 * a save as the text its edit was based on: a file whose stamp moved but whose text is still that
 * one changed its metadata only (a chmod, an extended attribute, a hard link), which is no conflict.
 */
export type TextDigest = string;

/** One listed file or folder; `children` is null for a file. */
export interface TreeEntry {
  name: string;
  path: string;
  isDir: boolean;
  size: number;
  updatedAt: number;
  children: TreeEntry[] | null;
  stamp?: FileStamp;
}

/** One draft file with its text; `id` is its workspace-relative path with extension. */
export interface Draft {
  id: string;
  name: string;
  content: string;
  updatedAt: number;
  /** The stamp of the file the text came from or was written to. */
  stamp?: FileStamp;
  /** The digest of that file's text: the text unsaved edits are based on. */
  digest?: TextDigest;
}

/** The workspace preferences; keys the page does not know are kept and written back. */
export interface VaultPrefs {
  themeId: string;
  densityId: string;
  linkFootnotes: boolean;
  activeId: string | null;
  [key: string]: unknown;
}

export interface VaultLoad {
  drafts: Draft[];
  images: VaultImages;
  prefs: unknown;
  tree: TreeEntry[];
}

export type WriteResult =
  | { status: 'ok'; updatedAt: number; stamp?: FileStamp; digest?: TextDigest }
  | { status: 'conflict'; diskContent: string; diskUpdatedAt: number; diskStamp?: FileStamp; diskDigest?: TextDigest };

/** Unsaved text of a draft met a newer file on disk. */
export interface DraftConflict {
  id: string;
  diskContent: string;
  diskUpdatedAt: number;
  diskStamp?: FileStamp;
  diskDigest?: TextDigest;
}

export type VaultStatus = 'booting' | 'novault' | 'ready' | 'error';

export interface VaultOps {
  chooseVault(): Promise<void>;
  setDraftContent(id: string, content: string): void;
  /**
   * The user edited draft `id`, whose new text is not handed over yet: the edit counts from now
   * (the autosave waits for the last one), and `handOver` makes the text reach setDraftContent
   * whenever the model needs it before that.
   */
  draftEdited(id: string, handOver: () => void): void;
  newDraft(name: string, content?: string, parent?: string): Promise<Draft | undefined>;
  newFolder(name: string, parent?: string): Promise<string | undefined>;
  renameEntry(path: string, name: string): Promise<string | undefined>;
  moveEntry(path: string, toParent: string): Promise<string | undefined>;
  removeEntry(path: string): Promise<void>;
  revealEntry(path: string): Promise<void>;
  addImage(name: string, dataUrl: string): Promise<string | undefined>;
  setPrefs(patch: Partial<VaultPrefs>): void;
  takeDisk(id: string): void;
  keepMine(id: string): void;
  flush(): Promise<void>;
}

export interface VaultData {
  dir: string | null;
  status: VaultStatus;
  error: string | null;
  tree: TreeEntry[];
  drafts: Draft[];
  images: VaultImages;
  prefs: VaultPrefs;
  /** Keyed by draft id, in the order the conflicts arose. */
  conflicts: Record<string, DraftConflict>;
}

/** What `useVault` returns: the open workspace's data and the operations that change it. */
export type VaultState = VaultData & VaultOps;
