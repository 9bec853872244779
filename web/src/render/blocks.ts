// Render rules for block elements: headings, paragraphs, lists, quotes and callouts, rules and
// tables. Every element carries its look as an inline style.

import type { MarkdownIt, RendererRule, Token } from 'markdown-it';
import { escapeHtml } from './escape';
import type { CalloutMeta } from './extensions';
import { cachedStyle, type ListFrame, type QuoteFrame, type RenderEnv } from './flow';
import { scaledPx, styleString, withExtra } from './style';
import type { CssMap, Theme, ThemeHeadingSizes } from './theme';

const envOf = (env: unknown) => env as RenderEnv;

function dataLine(token: Token): string {
  return token.map ? ' data-line="' + token.map[0] + '"' : '';
}

function top<T>(stack: T[]): T | undefined {
  return stack.length ? stack[stack.length - 1] : undefined;
}

function firstChar(text: string): string {
  return Array.from(text)[0] ?? '';
}

function lastChar(text: string): string {
  const chars = Array.from(text);
  return chars[chars.length - 1] ?? '';
}

// ---- Headings -------------------------------------------------------------------------------

const headingOpen: RendererRule = (tokens, idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const t = env.theme;
  const h = t.heading;
  const token = tokens[idx];
  const tag = token.tag;
  const decor = h.decor ?? 'none';
  const first = idx === 0;
  const s: CssMap = {
    'font-family': h.font,
    'font-weight': h.fontWeight,
    color: h.color,
    'font-size': t.headingSizes[tag as keyof ThemeHeadingSizes] || t.headingSizes.h3,
    'line-height': h.lineHeight,
    'margin-top': first ? '0' : h.marginTop,
    'margin-bottom': h.marginBottom,
  };
  if (h.letterSpacing) s['letter-spacing'] = h.letterSpacing;
  if (h.align === 'center' || decor === 'center-rule') s['text-align'] = 'center';
  switch (decor) {
    case 'accent-bar':
      if (!first) {
        s['border-top'] = '3px solid ' + t.accent;
        s['padding-top'] = '10px';
      }
      break;
    case 'underline':
      s['border-bottom'] = '2px solid ' + t.accent;
      s['padding-bottom'] = '6px';
      break;
    case 'rule':
      s['border-bottom'] = '3px solid ' + t.accent;
      s['padding-bottom'] = '8px';
      s.display = 'inline-block';
      break;
    case 'band':
      s.background = t.accentSoft || 'rgba(217,119,87,.12)';
      s.padding = '4px 10px';
      s['border-radius'] = '6px';
      break;
    case 'left-bar':
      s['border-left'] = '4px solid ' + t.accent;
      s['padding-left'] = '12px';
      break;
    case 'boxed':
      s.border = '2px solid ' + t.accent;
      s.padding = '6px 14px';
      s['border-radius'] = '4px';
      s.display = 'inline-block';
      break;
  }
  let html = '<' + tag + dataLine(token) + ' style="' + styleString(s) + '">';
  if (decor === 'numbered' && tag === 'h2') {
    const n = ++env.flow.section;
    html +=
      '<span style="color:' +
      t.accent +
      ';font-weight:700;margin-right:10px;letter-spacing:0.02em">' +
      String(n).padStart(2, '0') +
      '</span>';
  } else if (decor === 'marker') {
    html += '<span style="color:' + t.accent + ';margin-right:8px">' + escapeHtml(h.markerGlyph ?? '▍') + '</span>';
  } else if (decor === 'center-rule') {
    html += '<span style="display:inline-block;border-bottom:2px solid ' + t.accent + ';padding-bottom:7px">';
  }
  return html;
};

const headingClose: RendererRule = (tokens, idx, _o, rawEnv) => {
  const decor = envOf(rawEnv).theme.heading.decor;
  return (decor === 'center-rule' ? '</span>' : '') + '</' + tokens[idx].tag + '>\n';
};

// ---- Paragraphs -----------------------------------------------------------------------------

function inlineParagraphStyle(t: Theme): string {
  return styleString({
    'font-family': t.body.font,
    'font-size': t.body.fontSize,
    'line-height': t.body.lineHeight,
    color: 'inherit',
    margin: '0',
    display: 'inline',
  });
}

function topParagraphStyle(t: Theme): string {
  const s: CssMap = {
    'font-family': t.body.font,
    'font-size': t.body.fontSize,
    'line-height': t.body.lineHeight,
    color: t.body.color,
    margin: '0 0 ' + t.pMargin,
  };
  if (t.body.indent) s['text-indent'] = '2em';
  if (t.body.align === 'justify') s['text-align'] = 'justify';
  return styleString(s);
}

const paragraphOpen: RendererRule = (tokens, idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  if (env.footnote) return '';
  const flow = env.flow;
  const token = tokens[idx];
  const list = top(flow.lists);
  const firstInItem = idx > 0 && tokens[idx - 1].type === 'list_item_open';
  if (token.hidden) {
    if (list?.own && firstInItem) {
      flow.inlineP++;
      return '<p style="' + cachedStyle(env, 'pInline', inlineParagraphStyle) + '">';
    }
    return '';
  }
  if (flow.quotes.length === 0 && flow.lists.length === 0) {
    return '<p' + dataLine(token) + ' style="' + cachedStyle(env, 'pTop', topParagraphStyle) + '">';
  }
  const t = env.theme;
  const quote = top(flow.quotes);
  const pull = quote !== undefined && !quote.tip && quote.style === 'pull';
  const s: CssMap = {
    'font-family': t.body.font,
    'font-size': pull && quote.fontSize ? quote.fontSize : t.body.fontSize,
    'line-height': t.body.lineHeight,
    color: 'inherit',
    margin: '0',
  };
  let inline = false;
  if (list?.own) {
    if (firstInItem) {
      s.display = 'inline';
      inline = true;
    } else s['text-indent'] = '0';
  }
  if (pull) s['text-align'] = 'center';
  return '<p' + (inline ? '' : dataLine(token)) + ' style="' + styleString(s) + '">';
};

const paragraphClose: RendererRule = (tokens, idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  if (env.footnote) return '';
  if (tokens[idx].hidden) {
    if (env.flow.inlineP > 0) {
      env.flow.inlineP--;
      return '</p>';
    }
    return '';
  }
  return '</p>\n';
};

// ---- Lists ----------------------------------------------------------------------------------

/** A task list: one of the (at most seven) tokens after the opening is a line starting with a box. */
function isTaskList(tokens: Token[], idx: number): boolean {
  const end = Math.min(tokens.length, idx + 8);
  for (let j = idx + 1; j < end; j++) {
    const tk = tokens[j];
    if (tk.type === 'bullet_list_close') return false;
    if (tk.type === 'inline' && (tk.content.startsWith('☑') || tk.content.startsWith('☐'))) return true;
  }
  return false;
}

const listOpen: RendererRule = (tokens, idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const t = env.theme;
  const flow = env.flow;
  const token = tokens[idx];
  const ordered = token.type === 'ordered_list_open';
  const task = isTaskList(tokens, idx);
  const own = !task && (ordered ? (t.list.ordered ?? 'plain') !== 'plain' : t.list.bullet !== '');
  const nested = flow.lists.length > 0 || flow.quotes.length > 0;
  const s: CssMap = {
    'font-family': t.body.font,
    'font-size': t.body.fontSize,
    'line-height': t.body.lineHeight,
    color: t.body.color,
    'padding-left': t.listPaddingLeft,
    margin: nested ? '0' : '0 0 ' + t.pMargin,
  };
  if (task) {
    s['list-style'] = 'none';
    s['padding-left'] = '8px';
  } else if (own) s['list-style'] = 'none';
  let start = 1;
  if (ordered) {
    const n = Number(token.attrGet('start'));
    if (token.attrGet('start') !== null && Number.isFinite(n)) start = n;
  }
  const frame: ListFrame = { ordered, n: start - 1, task, own };
  flow.lists.push(frame);
  const startAttr = ordered && !own && start !== 1 ? ' start="' + start + '"' : '';
  return '<' + (ordered ? 'ol' : 'ul') + startAttr + ' style="' + styleString(s) + '">';
};

const listClose: RendererRule = (tokens, idx, _o, rawEnv) => {
  envOf(rawEnv).flow.lists.pop();
  return tokens[idx].type === 'ordered_list_close' ? '</ol>\n' : '</ul>\n';
};

function pillStyle(t: Theme, color: string): string {
  return styleString({
    display: 'inline-block',
    'min-width': '1.35em',
    'text-align': 'center',
    'border-radius': '999px',
    background: color,
    color: t.body.bg || '#ffffff',
    'font-size': '0.8em',
    'font-weight': '700',
    padding: '0.1em 0',
    'vertical-align': '0.06em',
  });
}

const listItemOpen: RendererRule = (tokens, idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const t = env.theme;
  const list = top(env.flow.lists);
  const dl = dataLine(tokens[idx]);
  if (!list || !list.own) return '<li' + dl + ' style="margin:' + t.listItemMargin + '">';
  const kind = list.ordered ? (t.list.ordered ?? 'plain') : 'bullet';
  const width = kind === 'pill' ? '2em' : kind === 'accent' ? '1.8em' : '1.4em';
  const color = t.list.bulletColor || t.accent;
  const marker: CssMap = {
    display: 'inline-block',
    width,
    'text-indent': '0',
    color: kind === 'pill' ? 'inherit' : color,
  };
  if (list.ordered && kind !== 'pill') marker['font-weight'] = '700';
  let content: string;
  if (list.ordered) {
    const n = ++list.n;
    content = kind === 'pill' ? '<span style="' + pillStyle(t, color) + '">' + n + '</span>' : n + '.';
  } else {
    content = escapeHtml(t.list.bullet || '•');
  }
  return (
    '<li' +
    dl +
    ' style="margin:' +
    t.listItemMargin +
    ';text-indent:-' +
    width +
    '"><span style="' +
    styleString(marker) +
    '">' +
    content +
    '</span>'
  );
};

const listItemClose: RendererRule = () => '</li>\n';

// ---- Quotes and callouts --------------------------------------------------------------------

function bracketMarkStyle(t: Theme, closing: boolean): string {
  const s: CssMap = {
    display: 'block',
    color: t.accent,
    'font-size': scaledPx(t.body.fontSize, 1.6),
    'line-height': '1',
  };
  if (closing) {
    s['text-align'] = 'right';
    s['margin-top'] = '4px';
  } else s['margin-bottom'] = '4px';
  return styleString(s);
}

function calloutOpen(env: RenderEnv, token: Token, meta: CalloutMeta): string {
  const t = env.theme;
  const c = t.callout;
  env.flow.quotes.push({ tip: true, style: 'bar' });
  const s = withExtra(
    {
      'border-left': c.borderLeft,
      background: c.background,
      color: c.color,
      'border-radius': c.borderRadius,
      padding: c.padding,
      margin: c.margin,
    },
    c.extra,
  );
  let html = '<blockquote data-tip' + dataLine(token) + ' style="' + styleString(s) + '">';
  if (meta.title) {
    html +=
      '<span style="display:block;font-weight:700;color:' +
      (c.badgeColor || t.accent) +
      ';margin-bottom:8px">' +
      escapeHtml(meta.title) +
      '</span>';
  }
  return html;
}

const blockquoteOpen: RendererRule = (tokens, idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const token = tokens[idx];
  const meta = token.meta as CalloutMeta | null;
  if (meta && meta.tip) return calloutOpen(env, token, meta);
  const t = env.theme;
  const q = t.quote;
  const style = q.style ?? 'bar';
  const frame: QuoteFrame = { tip: false, style, fontSize: scaledPx(t.body.fontSize, 1.14) };
  env.flow.quotes.push(frame);
  let s: CssMap;
  switch (style) {
    case 'card':
      s = { background: q.background, 'border-radius': q.borderRadius, padding: q.padding };
      break;
    case 'bracket':
      s = { padding: '0 4px' };
      break;
    case 'pull':
      s = {
        'border-top': '2px solid ' + t.accent,
        'border-bottom': '2px solid ' + t.accent,
        padding: '18px 4px',
        'text-align': 'center',
        'font-size': scaledPx(t.body.fontSize, 1.14),
      };
      break;
    default:
      s = { 'border-left': q.borderLeft, background: q.background, 'border-radius': q.borderRadius, padding: q.padding };
  }
  s.color = q.color;
  s.margin = q.margin;
  if (q.fontStyle) s['font-style'] = q.fontStyle;
  withExtra(s, q.extra);
  let html = '<blockquote' + dataLine(token) + ' style="' + styleString(s) + '">';
  if (style === 'bracket') {
    html += '<span style="' + bracketMarkStyle(t, false) + '">' + escapeHtml(firstChar(q.markGlyph || '「」')) + '</span>';
  } else if (q.bigMark) {
    html +=
      '<span style="font-family:Georgia, serif;font-size:26px;line-height:0;color:' +
      t.accent +
      ';margin-right:6px;vertical-align:-4px">' +
      escapeHtml(firstChar(q.markGlyph || '“')) +
      '</span>';
  }
  return html;
};

const blockquoteClose: RendererRule = (_tokens, _idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const frame = env.flow.quotes.pop();
  if (frame && !frame.tip && frame.style === 'bracket') {
    const t = env.theme;
    return (
      '<span style="' +
      bracketMarkStyle(t, true) +
      '">' +
      escapeHtml(lastChar(t.quote.markGlyph || '「」')) +
      '</span></blockquote>\n'
    );
  }
  return '</blockquote>\n';
};

// ---- Thematic breaks ------------------------------------------------------------------------

const hr: RendererRule = (_tokens, _idx, _o, rawEnv) => {
  const t = envOf(rawEnv).theme;
  const r = t.hr;
  const style = r.style ?? 'line';
  if (style === 'glyph') {
    const s = styleString({
      margin: r.margin,
      'text-align': 'center',
      color: t.accent,
      'font-size': scaledPx(t.body.fontSize, 1.05),
      'letter-spacing': '0.5em',
      'padding-left': '0.5em',
      'line-height': '1',
    });
    return '<p style="' + s + '">' + escapeHtml(r.glyph ?? '❋') + '</p>\n';
  }
  const width = r.width ?? '100%';
  const border =
    style === 'double' ? '3px double ' : style === 'dashed' ? '1px dashed ' : style === 'dotted' ? '1px dotted ' : '1px solid ';
  const s: CssMap = {
    border: 'none',
    'border-top': border + r.color,
    margin: width === '100%' ? r.margin : r.margin.trim().split(/\s+/)[0] + ' auto',
  };
  if (width !== '100%') s.width = width;
  return '<hr style="' + styleString(s) + '" />\n';
};

// ---- Tables ---------------------------------------------------------------------------------

const tableOpen: RendererRule = (_tokens, _idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const t = env.theme;
  env.flow.row = 0;
  env.flow.head = false;
  const s = styleString({
    'font-family': t.body.font,
    'font-size': t.table.fontSize,
    'line-height': t.body.lineHeight,
    color: t.body.color,
    'border-collapse': 'collapse',
    width: '100%',
    margin: '0 0 ' + t.pMargin,
  });
  return '<table style="' + s + '">\n';
};

const theadOpen: RendererRule = (_tokens, _idx, _o, rawEnv) => {
  envOf(rawEnv).flow.head = true;
  return '<thead>\n';
};

const theadClose: RendererRule = (_tokens, _idx, _o, rawEnv) => {
  envOf(rawEnv).flow.head = false;
  return '</thead>\n';
};

const trOpen: RendererRule = (_tokens, _idx, _o, rawEnv) => {
  const env = envOf(rawEnv);
  const flow = env.flow;
  if (flow.head) return '<tr>\n';
  flow.row++;
  const table = env.theme.table;
  if (table.style === 'striped' && flow.row % 2 === 0) {
    return '<tr style="background:' + (table.stripeBg || table.headBg) + '">\n';
  }
  return '<tr>\n';
};

function cellBorder(t: Theme, head: boolean): CssMap {
  const table = t.table;
  const style = table.style ?? 'grid';
  if (style === 'grid') return { border: '1px solid ' + table.borderColor };
  return { border: 'none', 'border-bottom': (head ? '2px solid ' : '1px solid ') + table.borderColor };
}

function headCellStyle(t: Theme): string {
  const table = t.table;
  const minimal = table.style === 'minimal';
  const s = cellBorder(t, true);
  s.padding = table.cellPadding;
  s['text-align'] = 'left';
  s['font-weight'] = '700';
  if (!minimal) s.background = table.headBg;
  s.color = minimal ? t.heading.color : table.headColor;
  return styleString(s);
}

function bodyCellStyle(t: Theme): string {
  const s = cellBorder(t, false);
  s.padding = t.table.cellPadding;
  return styleString(s);
}

const thOpen: RendererRule = (_tokens, _idx, _o, rawEnv) =>
  '<th style="' + cachedStyle(envOf(rawEnv), 'th', headCellStyle) + '">';

const tdOpen: RendererRule = (_tokens, _idx, _o, rawEnv) =>
  '<td style="' + cachedStyle(envOf(rawEnv), 'td', bodyCellStyle) + '">';

export function installBlockRules(md: MarkdownIt): void {
  const r = md.renderer.rules;
  r.heading_open = headingOpen;
  r.heading_close = headingClose;
  r.paragraph_open = paragraphOpen;
  r.paragraph_close = paragraphClose;
  r.bullet_list_open = listOpen;
  r.ordered_list_open = listOpen;
  r.bullet_list_close = listClose;
  r.ordered_list_close = listClose;
  r.list_item_open = listItemOpen;
  r.list_item_close = listItemClose;
  r.blockquote_open = blockquoteOpen;
  r.blockquote_close = blockquoteClose;
  r.hr = hr;
  r.table_open = tableOpen;
  r.thead_open = theadOpen;
  r.thead_close = theadClose;
  r.tr_open = trOpen;
  r.th_open = thOpen;
  r.td_open = tdOpen;
}
