// Web links open in the system browser, never inside the application window; and the webview's
// own context menu shows only where it is useful (text fields, the editor, selected text).
import { openUrl } from '../shell';

const WEB_URL = /^https?:\/\//i;

export function isWebUrl(url: string): boolean {
  return WEB_URL.test(url);
}

/** Opens an http or https address in the system browser; anything else is ignored. */
export async function openExternal(url: string): Promise<void> {
  if (!isWebUrl(url)) return;
  try {
    await openUrl(url);
  } catch (err) {
    console.warn('打不开外部链接', url, err);
  }
}

function anchorAddress(anchor: Element): string {
  if (anchor instanceof HTMLAnchorElement) return anchor.href;
  // An SVG link: resolve its attribute against the document.
  try {
    return new URL(anchor.getAttribute('href') ?? '', document.baseURI).href;
  } catch {
    return '';
  }
}

/** The document's click listener: primary-button clicks on web links go to the system browser. */
export function handleLinkClick(event: MouseEvent): void {
  if (event.defaultPrevented || event.button !== 0) return;
  const target = event.target;
  if (!(target instanceof Element)) return;
  const anchor = target.closest('a[href]');
  if (!anchor) return;
  const address = anchorAddress(anchor);
  if (!isWebUrl(address)) return;
  event.preventDefault();
  void openExternal(address);
}

const EDITABLE = 'input, textarea, [contenteditable="true"]';

/** The document's context-menu listener: no webview menu except over editable text or a selection. */
export function handleContextMenu(event: MouseEvent): void {
  if (event.defaultPrevented) return;
  const target = event.target;
  if (target instanceof Element && target.closest(EDITABLE)) return;
  const selection = document.getSelection();
  if (selection && selection.toString() !== '') return;
  event.preventDefault();
}

let linksInstalled = false;
let menuInstalled = false;

export function interceptExternalLinks(): void {
  if (linksInstalled) return;
  linksInstalled = true;
  document.addEventListener('click', handleLinkClick);
}

export function suppressContextMenu(): void {
  if (menuInstalled) return;
  menuInstalled = true;
  document.addEventListener('contextmenu', handleContextMenu);
}
