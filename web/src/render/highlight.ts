// Code highlighting: highlight.js is fetched as its own chunk on first need, and its class-based
// output is turned into inline colours, since the target editor keeps no classes.

import type { HLJSApi } from 'highlight.js';

let highlighter: HLJSApi | null = null;
let pendingLoad: Promise<void> | null = null;

/**
 * Starts loading the highlighter once; every caller shares the pending load. Never rejects: after
 * a failed load the slot is cleared so that the next call tries again.
 */
export function loadHighlighter(): Promise<void> {
  if (highlighter) return Promise.resolve();
  if (!pendingLoad) {
    pendingLoad = import('highlight.js/lib/common').then(
      (mod) => {
        highlighter = mod.default;
      },
      () => {
        pendingLoad = null;
      },
    );
  }
  return pendingLoad;
}

export function highlighterReady(): boolean {
  return highlighter !== null;
}

const CACHE_LIMIT = 128;

/** Highlighted HTML by language word + NUL + code, least recently used first. */
export const highlightCache = new Map<string, string>();

/**
 * The highlighted HTML of `code` (spans with classes), or undefined when there is no language
 * word, the highlighter is not loaded yet, or highlighting failed. An unknown language word falls
 * back to automatic detection.
 */
export function highlightCode(code: string, lang: string): string | undefined {
  if (!lang || !highlighter) return undefined;
  const key = lang + '\u0000' + code;
  const hit = highlightCache.get(key);
  if (hit !== undefined) {
    highlightCache.delete(key);
    highlightCache.set(key, hit);
    return hit;
  }
  let html: string;
  try {
    html = highlighter.getLanguage(lang)
      ? highlighter.highlight(code, { language: lang, ignoreIllegals: true }).value
      : highlighter.highlightAuto(code).value;
  } catch {
    return undefined;
  }
  highlightCache.set(key, html);
  if (highlightCache.size > CACHE_LIMIT) highlightCache.delete(highlightCache.keys().next().value as string);
  return html;
}

const CLASS_SPAN = /<span class="([^"]*)">/g;

/** Replaces each classed span by one coloured from the palette (the first class that has a colour). */
export function applyCodePalette(html: string, palette: Record<string, string>): string {
  return html.replace(CLASS_SPAN, (_m, classes: string) => {
    for (const name of classes.split(/\s+/)) {
      if (name && Object.prototype.hasOwnProperty.call(palette, name)) return '<span style="color:' + palette[name] + '">';
    }
    return '<span>';
  });
}

/**
 * Splits highlighted HTML into self-contained lines: spans open at a line break are closed at the
 * end of the line and opened again on the next; lines without a visible character become "&nbsp;".
 */
export function splitHighlightedLines(html: string): string[] {
  const lines: string[] = [];
  const open: string[] = [];
  let line = '';
  let visible = false;
  const n = html.length;
  for (let i = 0; i < n; i++) {
    const c = html.charCodeAt(i);
    if (c === 0x3c /* < */) {
      let end = html.indexOf('>', i);
      if (end < 0) end = n - 1;
      const tag = html.slice(i, end + 1);
      line += tag;
      if (html.charCodeAt(i + 1) === 0x2f /* / */) open.pop();
      else open.push(tag);
      i = end;
    } else if (c === 0x0a) {
      lines.push(visible ? line + '</span>'.repeat(open.length) : '&nbsp;');
      line = open.join('');
      visible = false;
    } else {
      line += html[i];
      if (c !== 0x20 && c !== 0x09 && c !== 0x0d) visible = true;
    }
  }
  if (line && (visible || lines.length === 0)) lines.push(line + '</span>'.repeat(open.length));
  return lines;
}
