// Article HTML onto the system clipboard as rich text with a plain-text twin.
import { previewSafeHtml } from '../render';
import { rewriteListItems } from './listItems';
import { plainTextOf } from './plainText';
import { stripRenderMarks } from './renderMarks';
import { copyTexts } from './copyTexts';

async function writeAsync(html: string, text: string): Promise<boolean> {
  if (typeof navigator === 'undefined' || !navigator.clipboard?.write || typeof ClipboardItem === 'undefined') {
    return false;
  }
  try {
    await navigator.clipboard.write([
      new ClipboardItem({
        'text/html': new Blob([html], { type: 'text/html' }),
        'text/plain': new Blob([text], { type: 'text/plain' }),
      }),
    ]);
    return true;
  } catch (err) {
    console.warn(copyTexts.asyncRefused, err);
    return false;
  }
}

/**
 * Copies the HTML by selecting it in an off-screen editable box and running the copy command.
 * The clipboard then holds what the webview makes of the selection.
 */
export function copyWithSelection(html: string): boolean {
  const box = document.createElement('div');
  box.setAttribute('contenteditable', 'true');
  box.style.position = 'fixed';
  box.style.left = '-9999px';
  box.style.top = '0';
  // This box lives in the application's own page, so it only ever gets the safe form.
  box.innerHTML = previewSafeHtml(html);
  document.body.appendChild(box);
  const selection = window.getSelection();
  let ok: boolean;
  try {
    const range = document.createRange();
    range.selectNodeContents(box);
    selection?.removeAllRanges();
    selection?.addRange(range);
    try {
      ok = document.execCommand('copy');
    } catch {
      ok = false;
    }
  } finally {
    selection?.removeAllRanges();
    box.remove();
  }
  return ok;
}

/**
 * What goes onto the clipboard: the article as the preview shows it. The draft's own HTML gets
 * the preview's rules, so a frame, form, style sheet or script of a draft pasted elsewhere (not
 * every paste target filters them) goes no further than the preview lets it; the inline styles
 * stay. The marks come off first, while they are still in the renderer's spelling.
 */
export function copiedHtml(html: string): string {
  return rewriteListItems(previewSafeHtml(stripRenderMarks(html)));
}

/** The article onto the clipboard; true when it was written. Never rejects. */
export async function copyRichText(html: string): Promise<boolean> {
  try {
    const prepared = copiedHtml(html);
    if (await writeAsync(prepared, plainTextOf(prepared))) return true;
    return copyWithSelection(prepared);
  } catch (err) {
    console.warn(copyTexts.failed, err);
    return false;
  }
}
