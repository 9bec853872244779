import type { RendererRule } from 'markdown-it';
import { cachedStyle, type RenderEnv } from './flow';
import { escapeHtml } from './escape';
import { applyCodePalette, highlightCode, splitHighlightedLines } from './highlight';
import { styleString, withExtra } from './style';
import type { Theme } from './theme';

function lineStyle(t: Theme): string {
  const cb = t.codeBlock;
  return styleString({
    display: 'block',
    'font-family': t.mono,
    'font-size': cb.fontSize,
    'line-height': cb.lineHeight,
    color: 'inherit',
    'white-space': 'pre',
  });
}

function preStyle(t: Theme): string {
  const cb = t.codeBlock;
  return styleString(
    withExtra(
      {
        background: cb.background,
        color: cb.color,
        'border-radius': cb.borderRadius,
        padding: cb.padding,
        'overflow-x': 'auto',
        margin: '0 0 ' + t.pMargin,
        'font-family': t.mono,
        'font-size': cb.fontSize,
        'line-height': cb.lineHeight,
      },
      cb.extra,
    ),
  );
}

const DOTS =
  '<span style="display:block;line-height:1;margin-bottom:12px">' +
  '<span style="color:#ff5f56">●</span>' +
  '<span style="color:#ffbd2e;margin-left:7px">●</span>' +
  '<span style="color:#27c93f;margin-left:7px">●</span>' +
  '</span>';

function chrome(t: Theme, lang: string): string {
  const kind = t.codeBlock.chrome ?? 'none';
  if (kind === 'dots') return DOTS;
  if (kind === 'lang' && lang) {
    const style = styleString({
      display: 'block',
      'text-align': 'right',
      'font-family': t.mono,
      'font-size': '11px',
      'letter-spacing': '0.12em',
      color: t.codePalette['hljs-comment'] || t.codeBlock.color,
      'margin-bottom': '8px',
    });
    return '<span style="' + style + '">' + escapeHtml(lang.toUpperCase()) + '</span>';
  }
  return '';
}

/** The first word of a fence's info string; empty for indented blocks and bare fences. */
export function languageWord(info: string): string {
  const t = info.trim();
  if (!t) return '';
  const m = /^\S+/.exec(t);
  return m ? m[0] : '';
}

/** Fenced and indented code: a styled pre whose lines are separate styled code elements. */
export const renderCodeBlock: RendererRule = (tokens, idx, _options, rawEnv) => {
  const env = rawEnv as unknown as RenderEnv;
  const t = env.theme;
  const token = tokens[idx];
  const code = token.content;
  const lang = token.type === 'fence' ? languageWord(token.info) : '';
  const highlighted = highlightCode(code, lang);
  const inner = highlighted === undefined ? escapeHtml(code) : applyCodePalette(highlighted, t.codePalette);
  const open = '<code style="' + cachedStyle(env, 'codeLine', lineStyle) + '">';
  let lines = '';
  for (const line of splitHighlightedLines(inner)) lines += open + line + '</code>';
  const dataLine = token.map ? ' data-line="' + token.map[0] + '"' : '';
  return '<pre' + dataLine + ' style="' + cachedStyle(env, 'pre', preStyle) + '">' + chrome(t, lang) + lines + '</pre>\n';
};
