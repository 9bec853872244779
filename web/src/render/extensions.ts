// Syntax of our own on top of markdown-it: "![[name]]" embeds, image destinations with spaces,
// the callout marker left by the text pass, and line breaks that suit Chinese text.

import type { MarkdownIt, RendererRule, StateCore, StateInline, Token } from 'markdown-it';
import { findClosingParen, splitDestAndTitle } from './syntax';

/** Meta that the callout rule puts on a blockquote_open token. */
export type CalloutMeta = {
  tip: true;
  title?: string;
};

/** "![[name]]": an embed of a workspace image by name. */
function obsidianEmbed(state: StateInline, silent: boolean): boolean {
  const src = state.src;
  const pos = state.pos;
  if (src.charCodeAt(pos) !== 0x21 || src.charCodeAt(pos + 1) !== 0x5b || src.charCodeAt(pos + 2) !== 0x5b) return false;
  const end = src.indexOf(']]', pos + 3);
  if (end < 0 || end + 2 > state.posMax) return false;
  if (!silent) {
    const token = state.push('obsidian_embed', '', 0);
    token.content = src.slice(pos + 3, end).trim();
  }
  state.pos = end + 2;
  return true;
}

/** "![alt](my photo.png)": a destination with white space, which standard Markdown rejects. */
function imageSpaced(state: StateInline, silent: boolean): boolean {
  const src = state.src;
  const pos = state.pos;
  if (src.charCodeAt(pos) !== 0x21 || src.charCodeAt(pos + 1) !== 0x5b || src.charCodeAt(pos + 2) === 0x5b) return false;
  const close = src.indexOf(']', pos + 2);
  if (close < 0 || src.charCodeAt(close + 1) !== 0x28) return false;
  const end = findClosingParen(src, close + 1);
  if (end < 0 || end >= state.posMax) return false;
  const inner = src.slice(close + 2, end);
  if (inner.trim().startsWith('<')) return false;
  const { dest, title } = splitDestAndTitle(inner);
  if (!dest || !/\s/.test(dest)) return false;
  if (!silent) {
    const token = state.push('image', 'img', 0);
    token.attrs = [
      ['src', dest],
      ['alt', ''],
    ];
    if (title) token.attrs.push(['title', title]);
    // No parsed children: the bracket text is the alt text as written.
    token.children = null;
    token.content = src.slice(pos + 2, close);
  }
  state.pos = end + 1;
  return true;
}

const TIP_COMMENT = /^<!--TIP:((?:(?!-->)[\s\S])*)-->\n?$/;

/** Marks a quote whose first block is the callout comment as a callout, and drops the comment. */
function tipCallout(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 1; i < tokens.length; i++) {
    const t = tokens[i];
    if (t.type !== 'html_block' || tokens[i - 1].type !== 'blockquote_open') continue;
    const m = TIP_COMMENT.exec(t.content);
    if (!m) continue;
    const title = m[1].trim().replace(/&#45;/g, '-');
    const meta: CalloutMeta = title ? { tip: true, title } : { tip: true };
    tokens[i - 1].meta = meta;
    t.content = '';
  }
}

/** Characters between which a line break is written as nothing (CJK text, full-width forms). */
export function isWideChar(code: number): boolean {
  return (
    code === 0x2014 ||
    code === 0x2018 ||
    code === 0x2019 ||
    code === 0x201c ||
    code === 0x201d ||
    code === 0x2026 ||
    (code >= 0x3000 && code <= 0x303f) ||
    (code >= 0x3400 && code <= 0x4dbf) ||
    (code >= 0x4e00 && code <= 0x9fff) ||
    (code >= 0xf900 && code <= 0xfaff) ||
    (code >= 0xff00 && code <= 0xffef)
  );
}

function isTextual(t: Token): boolean {
  return t.type === 'text' || t.type === 'code_inline';
}

/**
 * A line break inside a paragraph: nothing between two wide characters or before a colon, one
 * blank otherwise; never a line break, which the target editor would keep.
 */
export const renderSoftBreak: RendererRule = (tokens, idx) => {
  let before = -1;
  for (let i = idx - 1; i >= 0; i--) {
    if (!isTextual(tokens[i])) continue;
    const c = tokens[i].content.trimEnd();
    if (c) {
      before = c.charCodeAt(c.length - 1);
      break;
    }
  }
  let after = -1;
  for (let i = idx + 1; i < tokens.length; i++) {
    if (!isTextual(tokens[i])) continue;
    const c = tokens[i].content.trimStart();
    if (c) {
      after = c.charCodeAt(0);
      break;
    }
  }
  if (after === 0x3a /* : */ || after === 0xff1a /* ： */) return '';
  if (before >= 0 && after >= 0 && isWideChar(before) && isWideChar(after)) return '';
  return ' ';
};

export const renderHardBreak: RendererRule = () => '<br>';

/** Installs the parse rules; the render rules are installed with the element recipes. */
export function installExtensions(md: MarkdownIt): void {
  md.inline.ruler.before('image', 'obsidian_embed', obsidianEmbed);
  md.inline.ruler.before('image', 'image_spaced', imageSpaced);
  md.core.ruler.push('tip_callout', tipCallout);
  md.renderer.rules.softbreak = renderSoftBreak;
  md.renderer.rules.hardbreak = renderHardBreak;
}
