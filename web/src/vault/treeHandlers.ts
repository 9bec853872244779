// The Workspace's handlers behind the file tree (and the editor's image intake): each runs one
// operation of the workspace model and reports the outcome in the status line.
import { useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useLatest, useIdleValue } from '../common';
import type { JumpRequest } from '../editor';
import { lineReferencesImage, referencedImages } from '../render';
import { failureText } from './commands';
import { confirmDanger } from '../dialogs';
import { activeDraftOf } from './model';
import { baseName, isAtOrUnder, remapPath } from './paths';
import { sameDraftList, sameSetOr, settledDrafts } from './settledDrafts';
import { isImageReferenced, unreferencedImages } from './treeRows';
import { treeActionTexts as t } from './treeTexts';
import type { Draft, TreeEntry, VaultState } from './types';

export interface TreeHandlers {
  onNewDraft(parent: string): Promise<void>;
  onNewFolder(parent: string): Promise<void>;
  onRename(path: string, name: string): Promise<void>;
  onMove(path: string, toParent: string): Promise<void>;
  onDelete(path: string): Promise<void>;
  onReveal(path: string): Promise<void>;
  onLocateImage(path: string): void;
  onCleanupImages(): Promise<void>;
  /** The editor's add-image handler: stores one image, reports a failure. */
  onAddImage(name: string, dataUrl: string): Promise<string | undefined>;
}

export interface TreeHandlerContext {
  /** The model as it stands now (handlers run after awaits, so never a stale copy). */
  vault(): VaultState;
  flashStatus(text: string): void;
  /** Asks the editor to show a line of the draft that is active by then. */
  jumpToLine(line: number): void;
}

// Draft records are replaced, never changed, when their text changes: a keystroke rescans one draft.
const refsByDraft = new WeakMap<Draft, Set<string>>();

/** The union of the image names every draft refers to. */
export function usedImageRefsOf(drafts: readonly Draft[]): Set<string> {
  const used = new Set<string>();
  for (const draft of drafts) {
    let refs = refsByDraft.get(draft);
    if (!refs) {
      refs = referencedImages(draft.content);
      refsByDraft.set(draft, refs);
    }
    for (const name of refs) used.add(name);
  }
  return used;
}

/** The index of the first line of the text that refers to the image name, or -1. */
export function findImageLine(text: string, name: string): number {
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) if (lineReferencesImage(lines[i], name)) return i;
  return -1;
}

function findEntry(tree: TreeEntry[], path: string): TreeEntry | undefined {
  for (const entry of tree) {
    if (entry.path === path) return entry;
    if (entry.children && path.startsWith(entry.path + '/')) return findEntry(entry.children, path);
  }
  return undefined;
}

/** The question asked before deleting the entry at `path`. */
export function deleteQuestion(
  vault: Pick<VaultState, 'tree' | 'images'>,
  usedImageRefs: ReadonlySet<string>,
  path: string,
): string {
  const name = baseName(path);
  if (findEntry(vault.tree, path)?.children) return t.askFolder(name);
  if (vault.images[path] && isImageReferenced(path, usedImageRefs)) return t.askUsedImage(name);
  return t.askFile(name);
}

/** The draft that takes over when the active one at or under `path` is deleted. */
export function nextDraftAfterDelete(drafts: Draft[], path: string): Draft | undefined {
  return drafts.find((d) => !isAtOrUnder(d.id, path));
}

export function createTreeHandlers(ctx: TreeHandlerContext): TreeHandlers {
  const flashFailure = (err: unknown, fallback: string) => ctx.flashStatus(failureText(err) || fallback);
  const activeId = () => {
    const v = ctx.vault();
    return activeDraftOf(v.drafts, v.prefs)?.id ?? '';
  };
  const open = (id: string) => ctx.vault().setPrefs({ activeId: id });
  /** Keeps the editor on the active draft after `from` became `to`. */
  const followActive = (before: string, from: string, to: string) => {
    if (before && isAtOrUnder(before, from)) open(remapPath(before, from, to));
  };

  return {
    async onNewDraft(parent) {
      const v = ctx.vault();
      try {
        const draft = await v.newDraft(t.newDraftName(v.drafts.length + 1), '', parent);
        if (!draft) return;
        open(draft.id);
        ctx.flashStatus(t.created(draft.name));
      } catch (err) {
        flashFailure(err, t.createFailed);
      }
    },

    async onNewFolder(parent) {
      try {
        const path = await ctx.vault().newFolder(t.newFolderName, parent);
        if (path !== undefined) ctx.flashStatus(t.folderCreated(baseName(path)));
      } catch (err) {
        flashFailure(err, t.folderFailed);
      }
    },

    async onRename(path, name) {
      const clean = name.trim();
      if (!clean) return;
      const before = activeId();
      try {
        const to = await ctx.vault().renameEntry(path, clean);
        if (to !== undefined) followActive(before, path, to);
      } catch (err) {
        flashFailure(err, t.renameFailed);
      }
    },

    async onMove(path, toParent) {
      const before = activeId();
      try {
        const to = await ctx.vault().moveEntry(path, toParent);
        if (to !== undefined) followActive(before, path, to);
      } catch (err) {
        flashFailure(err, t.moveFailed);
      }
    },

    async onDelete(path) {
      const v = ctx.vault();
      const question = deleteQuestion(v, usedImageRefsOf(v.drafts), path);
      try {
        if (!(await confirmDanger(question))) return;
        // Taken after the question: the list may have changed while it was open.
        const now = ctx.vault();
        const draftsBefore = now.drafts;
        const wasActive = activeId();
        await now.removeEntry(path);
        if (wasActive && isAtOrUnder(wasActive, path)) {
          const next = nextDraftAfterDelete(draftsBefore, path) ?? (await ctx.vault().newDraft(t.fallbackDraftName));
          if (next) open(next.id);
        }
        ctx.flashStatus(t.deleted(baseName(path)));
      } catch (err) {
        flashFailure(err, t.deleteFailed);
      }
    },

    async onReveal(path) {
      try {
        await ctx.vault().revealEntry(path);
      } catch (err) {
        flashFailure(err, t.revealFailed);
      }
    },

    onLocateImage(path) {
      const v = ctx.vault();
      const name = baseName(path);
      const active = activeDraftOf(v.drafts, v.prefs);
      let line = active ? findImageLine(active.content, name) : -1;
      if (line < 0) {
        for (const draft of v.drafts) {
          if (draft === active) continue;
          line = findImageLine(draft.content, name);
          if (line >= 0) {
            open(draft.id);
            ctx.flashStatus(t.jumped(draft.name));
            break;
          }
        }
      }
      if (line < 0) {
        ctx.flashStatus(t.unusedImage(name));
        return;
      }
      ctx.jumpToLine(line);
    },

    async onCleanupImages() {
      const v = ctx.vault();
      const unused = unreferencedImages(v.images, usedImageRefsOf(v.drafts));
      if (unused.length === 0) {
        ctx.flashStatus(t.nothingToClean);
        return;
      }
      try {
        if (!(await confirmDanger(t.askCleanup(unused.length)))) return;
      } catch (err) {
        flashFailure(err, t.cleanupFailed);
        return;
      }
      const results = await Promise.allSettled(unused.map((path) => ctx.vault().removeEntry(path)));
      const failed = results.some((r) => r.status === 'rejected');
      ctx.flashStatus(failed ? t.cleanupFailed : t.cleaned(unused.length));
    },

    async onAddImage(name, dataUrl) {
      try {
        return await ctx.vault().addImage(name, dataUrl);
      } catch (err) {
        flashFailure(err, t.imageSaveFailed);
        return undefined;
      }
    },
  };
}

export interface TreeWiring extends TreeHandlers {
  /** For the tree: the union of `referencedImages` over all drafts. */
  usedImageRefs: Set<string>;
  /** For the editor: the latest locate request. */
  jumpRequest: JumpRequest | null;
}

/**
 * The Workspace's side of the file tree: stable handlers bound to the latest model, the set of
 * referenced image names, and the editor's jump request with its counter.
 */
export function useTreeHandlers(vault: VaultState, flashStatus: (text: string) => void): TreeWiring {
  const latest = useLatest({ vault, flashStatus });
  const [jumpRequest, setJumpRequest] = useState<JumpRequest | null>(null);
  const counter = useRef(0);
  const handlers = useMemo(
    () =>
      createTreeHandlers({
        vault: () => latest.current.vault,
        flashStatus: (text) => latest.current.flashStatus(text),
        jumpToLine: (line) => {
          counter.current += 1;
          setJumpRequest({ line, nonce: counter.current });
        },
      }),
    [latest],
  );
  // Typing in a long draft rescans its image references when typing pauses; an unchanged set of
  // names keeps its identity, so the image rows that read it do not re-render.
  const drafts = useIdleValue(vault.drafts, (held) => !sameDraftList(held, vault.drafts) || settledDrafts(held, vault.drafts));
  const lastRefs = useRef<Set<string> | null>(null);
  const usedImageRefs = useMemo(() => sameSetOr(lastRefs.current, usedImageRefsOf(drafts)), [drafts]);
  useLayoutEffect(() => {
    lastRefs.current = usedImageRefs;
  }, [usedImageRefs]);
  return { ...handlers, usedImageRefs, jumpRequest };
}
