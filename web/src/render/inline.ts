// Render rules for inline elements, images and footnotes.

import type { MarkdownIt, RendererRule, Token } from 'markdown-it';
import { escapeHtml } from './escape';
import { cachedStyle, type RenderEnv } from './flow';
import { isRemoteImageSrc, resolveLocalImage } from './images';
import { styleString, withExtra } from './style';
import { percentDecode } from './syntax';
import type { CssMap, Theme } from './theme';

const envOf = (env: unknown) => env as RenderEnv;

const codeInline: RendererRule = (tokens, idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const style = cachedStyle(env, 'code', (t) => {
    const c = t.code;
    return styleString(
      withExtra(
        {
          background: c.background,
          color: c.color,
          'border-radius': c.borderRadius,
          padding: c.padding,
          'font-family': t.mono,
          'font-size': c.fontSize,
        },
        c.extra,
      ),
    );
  });
  return '<code style="' + style + '">' + escapeHtml(tokens[idx].content) + '</code>';
};

const strongOpen: RendererRule = (_t, _i, _o, env) =>
  '<strong style="font-weight:700;color:' + envOf(env).theme.strongColor + '">';
const emOpen: RendererRule = () => '<em style="font-style: italic;">';
const delOpen: RendererRule = (_t, _i, _o, env) => '<del style="color:' + envOf(env).theme.delColor + '">';

const markOpen: RendererRule = (_t, _i, _o, rawEnv) => {
  const m = envOf(rawEnv).theme.mark;
  return (
    '<mark style="' +
    styleString({ background: m.background, color: m.color, 'border-radius': m.borderRadius, padding: m.padding }) +
    '">'
  );
};

const linkOpen: RendererRule = (tokens, idx, _o, rawEnv) => {
  const link = envOf(rawEnv).theme.link;
  const href = String(tokens[idx].attrGet('href') ?? '');
  return (
    '<a href="' +
    escapeHtml(href) +
    '" target="_blank" rel="noopener noreferrer" style="color:' +
    link.color +
    ';text-decoration:' +
    link.textDecoration +
    ';word-break:break-all">'
  );
};

const closing =
  (tag: string): RendererRule =>
  () =>
    '</' + tag + '>';

// ---- Images ---------------------------------------------------------------------------------

const PLACEHOLDER_TEXT = ' — 本地图片库里没有这张图，把图片文件拖进左侧编辑器即可';

/** Block images stand alone: their inline content holds only images, embeds, breaks and blanks. */
function isBlockImage(tokens: Token[]): boolean {
  for (const t of tokens) {
    switch (t.type) {
      case 'image':
      case 'obsidian_embed':
      case 'softbreak':
      case 'hardbreak':
        continue;
      case 'text':
        if (t.content.trim() === '') continue;
        return false;
      default:
        return false;
    }
  }
  return true;
}

function placeholder(t: Theme, name: string): string {
  const s = styleString({
    display: 'block',
    border: '1px dashed ' + t.hr.color,
    'border-radius': '8px',
    padding: '12px 14px',
    color: t.footnote.textColor,
    'font-size': '13px',
    margin: t.img.margin,
  });
  return '<span style="' + s + '">' + escapeHtml(name) + PLACEHOLDER_TEXT + '</span>';
}

function imageHtml(t: Theme, siblings: Token[], src: string, alt: string, title: string): string {
  const img = t.img;
  const block = isBlockImage(siblings);
  const s: CssMap = { 'max-width': '100%', 'border-radius': img.borderRadius };
  if (block) {
    s.display = 'block';
    s.margin = img.caption ? '0 auto' : img.margin;
  } else {
    s.display = 'inline-block';
    s['vertical-align'] = 'middle';
  }
  if (img.frame) s.border = img.frame;
  const tag =
    '<img src="' +
    escapeHtml(src) +
    '" alt="' +
    escapeHtml(alt) +
    '"' +
    (title ? ' title="' + escapeHtml(title) + '"' : '') +
    ' style="' +
    styleString(s) +
    '" />';
  const caption = (title || alt).trim();
  if (!block || !img.caption || !caption) return tag;
  return (
    '<span style="display:block;margin:' +
    img.margin +
    ';text-align:center">' +
    tag +
    '<span style="display:block;margin-top:8px;font-size:' +
    t.footnote.textSize +
    ';line-height:1.6;color:' +
    t.footnote.textColor +
    '">' +
    escapeHtml(caption) +
    '</span></span>'
  );
}

const image: RendererRule = (tokens, idx, options, rawEnv, self) => {
  const env = envOf(rawEnv);
  const token = tokens[idx];
  const src = String(token.attrGet('src') ?? '');
  const title = String(token.attrGet('title') ?? '');
  // Images of the spaced-destination rule carry their bracket text as written, unparsed.
  const alt = token.children ? self.renderInlineAsText(token.children, options, rawEnv) : token.content;
  if (isRemoteImageSrc(src)) return imageHtml(env.theme, tokens, src, alt, title);
  const data = resolveLocalImage(src, env.images);
  if (data !== undefined) return imageHtml(env.theme, tokens, data, alt || src, title);
  if (!src) return '';
  return placeholder(env.theme, percentDecode(src));
};

const embed: RendererRule = (tokens, idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const name = tokens[idx].content;
  const images = env.images;
  const data = images && Object.prototype.hasOwnProperty.call(images, name) ? images[name] : resolveLocalImage(name, images);
  if (data === undefined) return placeholder(env.theme, name);
  return imageHtml(env.theme, tokens, data, name, '');
};

// ---- Footnotes ------------------------------------------------------------------------------

/** Footnotes are numbered in order of first reference, from 1. */
function footnoteNumber(token: Token): number {
  return Number((token.meta as { id?: number } | null)?.id ?? 0) + 1;
}

const footnoteRef: RendererRule = (tokens, idx, _o, rawEnv) => {
  const fn = envOf(rawEnv).theme.footnote;
  const n = footnoteNumber(tokens[idx]);
  return '<sup style="font-size:0.72em;line-height:1;color:' + fn.refColor + '">[' + n + ']</sup>';
};

const footnoteBlockOpen: RendererRule = (_t, _i, _o, rawEnv) =>
  '<section style="margin-top:36px;padding-top:14px;border-top:1px solid ' + envOf(rawEnv).theme.footnote.blockBorder + '">\n';

const footnoteBlockClose: RendererRule = () => '</section>\n';

const footnoteOpen: RendererRule = (tokens, idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const fn = env.theme.footnote;
  env.footnote = true;
  const n = footnoteNumber(tokens[idx]);
  return (
    '<p style="margin:3px 0;font-size:' +
    fn.textSize +
    ';line-height:1.6;color:' +
    fn.textColor +
    '"><span style="color:' +
    fn.numColor +
    ';font-weight:700;margin-right:4px">[' +
    n +
    ']</span> '
  );
};

const footnoteClose: RendererRule = (_t, _i, _o, rawEnv) => {
  envOf(rawEnv).footnote = false;
  return '</p>\n';
};

export function installInlineRules(md: MarkdownIt): void {
  const r = md.renderer.rules;
  r.code_inline = codeInline;
  r.strong_open = strongOpen;
  r.strong_close = closing('strong');
  r.em_open = emOpen;
  r.em_close = closing('em');
  r.s_open = delOpen;
  r.s_close = closing('del');
  r.mark_open = markOpen;
  r.mark_close = closing('mark');
  r.link_open = linkOpen;
  r.link_close = closing('a');
  r.image = image;
  r.obsidian_embed = embed;
  r.footnote_ref = footnoteRef;
  r.footnote_block_open = footnoteBlockOpen;
  r.footnote_block_close = footnoteBlockClose;
  r.footnote_open = footnoteOpen;
  r.footnote_close = footnoteClose;
  r.footnote_anchor = () => '';
}
