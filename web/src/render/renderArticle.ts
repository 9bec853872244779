import { applyDensity, type DensityScale } from './density';
import { newRenderEnv } from './flow';
import { isNameStart, markupEnd, RAW_TEXT_TAGS, rawTextEnd, tagName } from './htmlTags';
import { articleMarkdown } from './markdown';
import { linkFootnotePass, taskCalloutPass } from './passes';
import { styleString } from './style';
import type { CssMap, Theme } from './theme';
import { classicTheme } from './themes';
import type { RenderImages, RenderOptions } from './types';

export interface RenderResult {
  /** The rendered article. */
  body: string;
  /** `body` inside the styled wrapper section: what is copied and published. */
  html: string;
  /** Whether `body` holds an image element. */
  hasImage: boolean;
}

// Where a tag may start, and the glyphs: what the walk below looks for next.
const TAG_START_OR_GLYPH = /[<☑☐]/g;

/**
 * Colours the task boxes wherever they stand in the text. Inside tags (an alt or title that holds
 * a box) they are left alone: a span there would break the attribute; so is the text of a raw-text
 * element (a textarea of the draft's own HTML), where a span would show as its markup. One
 * left-to-right walk that jumps over whole tags: a long article's body runs to megabytes, most of
 * it tags and styles.
 */
function colourTaskGlyphs(body: string, theme: Theme): string {
  if (body.indexOf('☑') < 0 && body.indexOf('☐') < 0) return body;
  const done = '<span style="' + styleString({ color: theme.accent, 'font-weight': '700' }) + '">☑</span>';
  const open = '<span style="' + styleString({ color: theme.delColor, 'font-weight': '400' }) + '">☐</span>';
  let out = '';
  let copied = 0;
  let lower: string | undefined;
  const lowered = () => (lower ??= body.toLowerCase());
  TAG_START_OR_GLYPH.lastIndex = 0;
  let m: RegExpExecArray | null;
  while ((m = TAG_START_OR_GLYPH.exec(body))) {
    const i = m.index;
    if (m[0] === '<') {
      // A "<" that opens no tag is text: the walk goes on after it.
      const end = markupEnd(body, i);
      if (end < 0) continue;
      const name = isNameStart(body[i + 1]) ? tagName(body, i) : '';
      if (name === 'plaintext') break;
      TAG_START_OR_GLYPH.lastIndex = RAW_TEXT_TAGS.has(name) ? rawTextEnd(body, name, end, lowered) : end;
      continue;
    }
    out += body.slice(copied, i) + (m[0] === '☑' ? done : open);
    copied = i + 1;
  }
  return copied > 0 ? out + body.slice(copied) : body;
}

function wrapperStyle(theme: Theme): string {
  const b = theme.body;
  const s: CssMap = {
    'font-family': b.font,
    'font-size': b.fontSize,
    'line-height': b.lineHeight,
    color: b.color,
    'word-break': 'break-word',
  };
  if (b.bg) {
    s.background = b.bg;
    s.padding = '24px 16px';
  }
  return styleString(s);
}

const IMG_TAG = /<img\s/i;
const LINE_END = /\r\n?/g;

/**
 * Markdown draft → article HTML whose look is carried entirely by inline styles. Never fails: a
 * missing theme is the classic one, missing images become placeholders, no scale keeps the sizes.
 */
export function renderArticle(
  markdown: string,
  theme?: Theme | null,
  images?: RenderImages | null,
  scale?: DensityScale | null,
  options?: RenderOptions | null,
): RenderResult {
  let t = theme ?? classicTheme;
  if (scale) t = applyDensity(t, scale);
  // The passes below read lines on "\n" alone, while markdown-it also ends a line at "\r\n" and at
  // a lone "\r": text from elsewhere gets the one line end first, so both read the same lines.
  let text = markdown.indexOf('\r') < 0 ? markdown : markdown.replace(LINE_END, '\n');
  if (options?.linkFootnotes) text = linkFootnotePass(text);
  text = taskCalloutPass(text);
  const env = newRenderEnv(t, images ?? undefined);
  const body = colourTaskGlyphs(articleMarkdown.render(text, env), t);
  return {
    body,
    html: '<section style="' + wrapperStyle(t) + '">' + body + '</section>',
    hasImage: IMG_TAG.test(body),
  };
}
