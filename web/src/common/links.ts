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

const XLINK = 'http://www.w3.org/1999/xlink';
// Schemes the shell hands to the system's own handler when a link to them is clicked.
const SYSTEM_SCHEME = /^(mailto|tel):/i;

/** The nearest link around `el`: an HTML or SVG <a> or an image-map <area> with an address. */
function enclosingLink(el: Element): Element | null {
  for (let at: Element | null = el; at; at = at.parentElement) {
    const name = at.localName;
    if ((name === 'a' || name === 'area') && (at.hasAttribute('href') || at.hasAttributeNS(XLINK, 'href'))) return at;
  }
  return null;
}

function linkAddress(link: Element): string {
  // The href (or an SVG link's older xlink:href) resolved against the document.
  const raw = link.getAttribute('href') ?? link.getAttributeNS(XLINK, 'href') ?? '';
  try {
    return new URL(raw, document.baseURI).href;
  } catch {
    return '';
  }
}

/** A jump within the page itself (a footnote, a heading), which the browser does in place. */
function isInPageJump(address: string): boolean {
  try {
    const to = new URL(address);
    const here = new URL(document.baseURI);
    return to.hash !== '' && to.origin === here.origin && to.pathname === here.pathname && to.search === here.search;
  } catch {
    return false;
  }
}

/**
 * The document's click listener: primary-button clicks on web links go to the system browser;
 * mail and phone links are left to the shell; in-page jumps happen in place; any other link
 * (a relative link in a draft's HTML, say) does nothing, since following it would replace the
 * application page.
 */
export function handleLinkClick(event: MouseEvent): void {
  if (event.defaultPrevented || event.button !== 0) return;
  const target = event.target;
  if (!(target instanceof Element)) return;
  const link = enclosingLink(target);
  if (!link) return;
  const address = linkAddress(link);
  if (SYSTEM_SCHEME.test(address) || isInPageJump(address)) return;
  event.preventDefault();
  if (isWebUrl(address)) void openExternal(address);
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
