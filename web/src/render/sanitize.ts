// The form in which rendered article HTML may enter the application's own page. The preview
// shares its page with the native bridge (which writes files and starts agents), and drafts come
// from outside (web import, agents, other people), so this is an allowlist sanitiser rather than
// a list of things to strip: whatever DOMPurify does not know to be inert is dropped.

import createDOMPurify, { type Config, type DOMPurify } from 'dompurify';
import { escapeHtml } from './escape';

// Beyond DOMPurify's own rules: embedding and navigation elements, and elements that would style
// or re-target the whole page rather than the article.
const FORBID_TAGS = [
  'iframe',
  'frame',
  'frameset',
  'object',
  'embed',
  'applet',
  'form',
  'base',
  'meta',
  'link',
  'style',
  'portal',
];
const FORBID_ATTR = ['srcdoc', 'formaction', 'action', 'ping'];

const CONFIG: Config = {
  FORBID_TAGS,
  FORBID_ATTR,
  // Rendered links open outside ("_blank"); the page routes new windows to the system browser.
  ADD_ATTR: ['target'],
  ALLOW_DATA_ATTR: true,
};
// The same rules, handing back the sanitised nodes themselves: the caller inserts them as they
// are instead of parsing the sanitiser's serialised output a second time.
const NODES_CONFIG: Config = { ...CONFIG, RETURN_DOM_FRAGMENT: true };
// Opens the body itself, so that white space at the start of the HTML stays text.
const STANDARDS_BODY = '<!DOCTYPE html><body>';

// Every white-space and control character is ignored when a value is checked for a script URL,
// as browsers do ("java\tscript:", " javascript:").
// Browsers drop control characters and blanks inside a URL before reading its scheme.
// eslint-disable-next-line no-control-regex
const IGNORED_IN_URL = /[\u0000-\u0020\u007f-\u00a0\u1680\u180e\u2000-\u200f\u2028-\u202f\u205f\u3000\ufeff]/g;
const SCRIPT_URL = /^(?:javascript|vbscript):/i;
// Only a value whose first character that counts is a "j" or a "v" can read as a script URL: the
// check that strips every ignored character runs on those alone (the article's many long style
// values are passed over at once).
// eslint-disable-next-line no-control-regex
const MAYBE_SCRIPT_URL = /^[\u0000-\u0020\u007f-\u00a0\u1680\u180e\u2000-\u200f\u2028-\u202f\u205f\u3000\ufeff]*[jv]/i;
const BLOB_URL = /^blob:/i;

// One purifier per form of output, each holding its rules from its first use on: a call then
// does not read and copy the rules again.
const purifiers = new Map<Config, DOMPurify | null>();

// DOMPurify is only as good as the DOM under it (some test DOMs skip the children of a removed
// node). Check it once on a known sample; when it fails, nothing is trusted as HTML.
const CANARY = '<p title="t"><img src="x.png" onerror="f()"></p><script>g()</script>';
const CANARY_SAFE = '<p title="t"><img src="x.png"></p>';

function newPurifier(): DOMPurify | null {
  if (typeof window === 'undefined') return null;
  const p = createDOMPurify(window);
  if (!p.isSupported) return null;
  p.addHook('uponSanitizeAttribute', (node, event) => {
    const value = event.attrValue;
    if (MAYBE_SCRIPT_URL.test(value) && SCRIPT_URL.test(value.replace(IGNORED_IN_URL, ''))) {
      event.keepAttr = false;
      return;
    }
    // Images the renderer resolved to object URLs stay visible; nothing else may point at one.
    if (event.attrName === 'src' && node.nodeName === 'IMG' && BLOB_URL.test(value)) event.forceKeepAttr = true;
  });
  if (p.sanitize(CANARY, CONFIG) !== CANARY_SAFE) return null;
  return p;
}

function getPurifier(config: Config): DOMPurify | null {
  if (purifiers.has(config)) return purifiers.get(config)!;
  const p = newPurifier();
  p?.setConfig(config);
  purifiers.set(config, p);
  return p;
}

/**
 * Rendered article HTML made safe to insert into the application's page: no scripts, no event
 * handlers, no script URLs, no frames, plug-ins or forms. Inline styles, the data-line and
 * data-tip marks and data-URI images are kept. Without a DOM that sanitises correctly the HTML
 * comes back escaped, to be shown as text.
 */
export function previewSafeHtml(html: string): string {
  if (!html) return '';
  const p = getPurifier(CONFIG);
  return p ? (p.sanitize(html) as string) : escapeHtml(html);
}

/**
 * The nodes of `previewSafeHtml(html)` parsed, ready to insert into `doc`: the same nodes, without
 * the round trip through a string. Without a DOM that sanitises correctly, the HTML as one text node.
 */
export function previewSafeNodes(doc: Document, html: string): Node[] {
  if (!html) return [];
  const p = getPurifier(NODES_CONFIG);
  if (!p) return [doc.createTextNode(html)];
  // Parsed as the page parses it: without a doctype the sanitiser's document is in quirks mode,
  // where a table does not close an open paragraph, and the tree would differ from the page's.
  return Array.from((p.sanitize(STANDARDS_BODY + html) as unknown as DocumentFragment).childNodes);
}
