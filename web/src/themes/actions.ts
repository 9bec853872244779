// The Workspace's actions around custom themes: which theme is in use, selecting a theme that has
// just appeared in the folder, asking the agent for one, and deleting one.
import { useEffect, useRef } from 'react';
import { builtinTheme, type Theme } from '../render';
import { deleteCustomTheme, writeThemeGuide } from './load';
import { themeAgentPrompt, themeTexts } from './texts';

/** The custom theme of that id, else the built-in of that id (classic when unknown). */
export function themeInUse(customThemes: readonly Theme[] | null, themeId: string | null | undefined): Theme {
  return customThemes?.find((t) => t.id === themeId) ?? builtinTheme(themeId);
}

/** A command failure's own text; empty when it carries none. */
function failureMessage(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return '';
}

/**
 * The first theme of a new list whose id the previous list lacked, or null. With no previous list
 * (the first load) nothing is new, so opening a workspace never changes its selection.
 */
export function newlyAddedTheme(previousIds: ReadonlySet<string> | null, list: readonly Theme[]): Theme | null {
  if (!previousIds) return null;
  return list.find((t) => !previousIds.has(t.id)) ?? null;
}

/** Selects a theme that appeared since the last list, e.g. the one the agent just saved. */
export function useSelectNewCustomTheme(list: readonly Theme[] | null, select: (id: string) => void) {
  const previous = useRef<Set<string> | null>(null);
  const latestSelect = useRef(select);
  latestSelect.current = select;
  useEffect(() => {
    if (!list) return;
    const added = newlyAddedTheme(previous.current, list);
    previous.current = new Set(list.map((t) => t.id));
    if (added) latestSelect.current(added.id);
  }, [list]);
}

/** What the agent's composer is seeded with. */
export interface ThemeAgentSeed {
  at: number;
  text: string;
}

export interface AskAgentDeps {
  flashStatus(text: string): void;
  /** Mounts and opens the agent panel with its composer seeded. */
  openAgent(seed: ThemeAgentSeed): void;
}

/** Writes the guide next to the theme files, then hands the agent a prompt that points at it. */
export async function askAgentForTheme({ flashStatus, openAgent }: AskAgentDeps): Promise<void> {
  let paths;
  try {
    paths = await writeThemeGuide();
  } catch (err) {
    flashStatus(failureMessage(err) || themeTexts.guideFailed);
    return;
  }
  openAgent({ at: Date.now(), text: themeAgentPrompt(paths.guide, paths.dir) });
}

export interface DeleteThemeDeps {
  /** The workspace's themeId at the time the deletion finishes. */
  currentThemeId(): string;
  selectTheme(id: string): void;
  flashStatus(text: string): void;
}

/** Deletes a custom theme's files; the list follows through the folder's change event. */
export async function deleteThemeAction(id: string, deps: DeleteThemeDeps): Promise<void> {
  try {
    await deleteCustomTheme(id);
  } catch (err) {
    deps.flashStatus(failureMessage(err) || themeTexts.deleteFailed);
    return;
  }
  if (deps.currentThemeId() === id) deps.selectTheme('classic');
  deps.flashStatus(themeTexts.deleted);
}
