// The Workspace's "复制正文" action: render the active draft as it stands in the editor, inline its
// remote images, and put the article on the clipboard as rich text.
import { shortcutLabel } from '../common';
import { loadHighlighter, renderArticle, type DensityScale, type RenderImages, type RenderOptions, type Theme } from '../render';
import { copyRichText } from './clipboard';
import { inlineRemoteImages } from './remoteImages';
import { copyTexts } from './copyTexts';

/** The same inputs that feed the preview, except that the text is the editor's current one. */
export interface CopyArticleInput {
  /** The active draft's current editor text (not the deferred preview text). */
  text: string;
  /** The theme in use. */
  theme: Theme | null | undefined;
  /** The render image map. */
  images: RenderImages | null | undefined;
  /** The density scale of the workspace's density. */
  scale: DensityScale | null | undefined;
  /** The render options ({linkFootnotes}). */
  options: RenderOptions | null | undefined;
}

/** What the screen hands the action: its status line and its busy flag. */
export interface CopyArticleHooks {
  flashStatus: (text: string) => void;
  /** Mirrors the busy state into the screen (the toolbar shows "处理中…" and disables the button). */
  setCopying: (copying: boolean) => void;
}

// One copy at a time for the whole page. Kept here rather than in the screen's state, which a
// second click may read before React has re-rendered.
let running = false;

/** Whether a copy is running (for tests and callers that want to know without rendering). */
export function copyRunning(): boolean {
  return running;
}

/**
 * Copies the article. Resolves when done; never rejects: every outcome is reported through
 * flashStatus. A call while a copy runs does nothing.
 */
export async function copyArticle(input: CopyArticleInput, hooks: CopyArticleHooks): Promise<void> {
  if (running) return;
  running = true;
  hooks.setCopying(true);
  try {
    await loadHighlighter();
    const { html } = renderArticle(input.text, input.theme, input.images, input.scale, input.options);
    const result = await inlineRemoteImages(html, (done, total) => hooks.flashStatus(copyTexts.fetching(done, total)));
    const copied = await copyRichText(result.html);
    hooks.flashStatus(copied ? copyTexts.copied(shortcutLabel('V'), result.failed) : copyTexts.failed);
  } catch (err) {
    console.warn(copyTexts.failed, err);
    const message = err instanceof Error ? err.message : '';
    hooks.flashStatus(message || copyTexts.failed);
  } finally {
    running = false;
    hooks.setCopying(false);
  }
}
