// The title block of the long image and the style of its layout, both inline like the article.
import { escapeHtml, styleString, type Theme } from '../render';
import { longImagePadding, longImageWidth } from './longImageSize';

/** The page background behind the article, also behind transparent parts of images. */
export function longImageBackground(theme: Theme): string {
  return theme.body.bg || '#ffffff';
}

/** The inline style of the layout element that the image is drawn from. */
export function longImageLayoutStyle(theme: Theme): string {
  const body = theme.body;
  return styleString({
    width: `${longImageWidth}px`,
    'box-sizing': 'border-box',
    padding: `${longImagePadding}px`,
    background: longImageBackground(theme),
    'font-family': body.font,
    'font-size': body.fontSize,
    'line-height': body.lineHeight,
    color: body.color,
    'word-break': 'break-word',
  });
}

/** Today's date as the byline shows it, e.g. "2026年3月5日". */
export function bylineDate(now: Date = new Date()): string {
  return now.toLocaleDateString('zh-CN', { year: 'numeric', month: 'long', day: 'numeric' });
}

/** The title block: the title in the heading face, then "author · date". */
export function longImageHeader(title: string, theme: Theme, author: string, now: Date = new Date()): string {
  const titleStyle = styleString({
    'font-family': theme.heading.font,
    'font-size': '22px',
    'font-weight': '700',
    'line-height': '1.4',
    color: theme.heading.color,
  });
  const bylineStyle = styleString({ 'margin-top': '10px', 'font-size': '13px', color: theme.footnote.textColor });
  return (
    '<div style="margin-bottom:20px">' +
    `<div style="${titleStyle}">${escapeHtml(title)}</div>` +
    `<div style="${bylineStyle}">${escapeHtml(author)} · ${bylineDate(now)}</div>` +
    '</div>'
  );
}
