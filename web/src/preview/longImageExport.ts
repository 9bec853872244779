// The Workspace's "长图" action: render the active draft as it stands in the editor, inline its
// remote images, draw it as a PNG and save it where the user chooses.
import { builtinTheme, loadHighlighter, renderArticle } from '../render';
import { saveFileAs } from '../dialogs';
import type { CopyArticleInput } from './copy';
import { renderLongImage } from './longImage';
import { longImageFileName } from './longImageSize';
import { longImageTexts } from './longImageTexts';
import { inlineRemoteImages } from './remoteImages';

/** The preview's inputs with the editor's current text, and the active draft's name. */
export interface LongImageExportInput extends CopyArticleInput {
  /** The active draft's name; empty or missing when no draft is open. */
  draftName?: string | null;
}

export interface LongImageExportHooks {
  flashStatus: (text: string) => void;
  /** Mirrors the busy state into the screen (the toolbar shows "渲染中…" and disables the button). */
  setExporting: (exporting: boolean) => void;
}

// One export at a time for the whole page, checked before React re-renders the disabled button.
let running = false;

/** The text a failure shows: a failed command's own text or the error's message. */
function failureText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return '';
}

/**
 * Exports the long image. Never rejects: every outcome is reported through flashStatus, and a
 * cancelled save dialog shows nothing. A call while an export runs does nothing.
 */
export async function exportLongImage(input: LongImageExportInput, hooks: LongImageExportHooks): Promise<void> {
  if (running) return;
  running = true;
  hooks.setExporting(true);
  try {
    await loadHighlighter();
    const theme = input.theme ?? builtinTheme();
    const { body } = renderArticle(input.text, theme, input.images, input.scale, input.options);
    const { html } = await inlineRemoteImages(body);
    const blob = await renderLongImage({ body: html, theme, author: longImageTexts.author });
    if (await saveFileAs(longImageFileName(input.draftName), blob)) hooks.flashStatus(longImageTexts.exported);
  } catch (err) {
    console.warn(longImageTexts.exportFailed, err);
    hooks.flashStatus(failureText(err) || longImageTexts.exportFailed);
  } finally {
    running = false;
    hooks.setExporting(false);
  }
}
