import { describe, expect, it } from 'vitest';
import { renderImagesFrom } from './images';
import { renderArticle } from './renderArticle';
import { first, parseHtml, styleOf } from '../testing/html';
import { builtinTheme, classicTheme } from './themes';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const JPG = 'data:image/jpeg;base64,/9j/4AAQ';
// As the workspace builds it: every path, then each file name not yet taken.
const images = renderImagesFrom({
  'images/cover.png': PNG,
  'my photo.png': JPG,
  'images/图.png': JPG,
});

const body = (md: string, opts?: { linkFootnotes: boolean }) => renderArticle(md, classicTheme, images, undefined, opts).body;

/** The text of the first paragraph of a render. */
const paragraphText = (md: string) => first(parseHtml(body(md)), 'p').innerHTML;

describe('renderArticle', () => {
  it('renders an empty draft as an empty body inside the wrapper', () => {
    const r = renderArticle('');
    expect(r.body).toBe('');
    expect(r.hasImage).toBe(false);
    expect(r.html).toBe(
      '<section style="font-family:' +
        classicTheme.body.font +
        ';font-size:16px;line-height:1.75;color:#2b2b2b;word-break:break-word"></section>',
    );
  });

  it('paints and pads the wrapper of a theme with paper colour, at the scaled size', () => {
    const r = renderArticle('x', builtinTheme('cream'), undefined, { font: 0.92, line: 0.94, margin: 0.78 });
    const wrapper = first(parseHtml(r.html), 'section');
    expect(styleOf(wrapper)).toMatchObject({ 'font-size': '14.72px', background: '#fbf3e4', padding: '24px 16px' });
    expect(r.html).toBe('<section style="' + wrapper.getAttribute('style') + '">' + r.body + '</section>');
  });

  it('marks where each block begins in the source', () => {
    const root = parseHtml(body('# T\n\npara\n\n- a\n- b\n\n> q\n\n```\ncode\n```\n\n1. x\n\n   y'));
    const lines = (sel: string) => Array.from(root.querySelectorAll(sel), (e) => e.getAttribute('data-line'));
    expect(lines('h1')).toEqual(['0']);
    expect(lines('li')).toEqual(['4', '5', '13']);
    expect(lines('blockquote')).toEqual(['7']);
    expect(lines('pre')).toEqual(['9']);
    // Inline paragraphs of list items carry no mark; the second paragraph of a loose item does.
    expect(Array.from(root.querySelectorAll('p'), (e) => e.getAttribute('data-line'))).toEqual([
      '2',
      null,
      null,
      '7',
      null,
      '15',
    ]);
    expect(root.querySelector('ul')!.hasAttribute('data-line')).toBe(false);
  });

  it('passes raw HTML through', () => {
    expect(body('<div align="center">hi</div>\n\ntext <kbd>K</kbd>')).toContain('<div align="center">hi</div>');
    expect(body('text <kbd>K</kbd>')).toContain('<kbd>K</kbd>');
  });

  it('tells whether the body holds an image', () => {
    expect(renderArticle('![a](https://ex.com/a.png)').hasImage).toBe(true);
    expect(renderArticle('![a](missing.png)').hasImage).toBe(false);
    expect(renderArticle('`<img src=x>`').hasImage).toBe(false);
  });
});

describe('link footnotes in the render', () => {
  it('turns outside links into footnotes numbered with the draft’s own', () => {
    const md = 'Own[^n] and [site](https://ex.com) and [wx](https://mp.weixin.qq.com/s/1)\n\n[^n]: mine';
    const root = parseHtml(body(md, { linkFootnotes: true }));
    expect(Array.from(root.querySelectorAll('sup'), (s) => s.textContent)).toEqual(['[1]', '[2]']);
    expect(Array.from(root.querySelectorAll('a'), (a) => a.getAttribute('href'))).toEqual(['https://mp.weixin.qq.com/s/1']);
    const notes = Array.from(root.querySelectorAll('section > p'), (p) => p.textContent);
    expect(notes).toEqual(['[1] mine', '[2] https://ex.com']);
  });

  it('keeps links as links when the option is off', () => {
    const a = first(parseHtml(body('[site](https://ex.com)')), 'a');
    expect(a.getAttribute('href')).toBe('https://ex.com');
    expect(a.getAttribute('target')).toBe('_blank');
    expect(a.getAttribute('rel')).toBe('noopener noreferrer');
  });
});

describe('line ends other than LF', () => {
  // Each draft written with LF; the same draft with CRLF and with CR line ends must render alike.
  // Most put a fenced block first, after which the passes used to lose their place.
  const fence = '```js\nlet a = 1;\n```\n\n';
  it.each([
    ['a link after a fence', fence + 'See [site](https://ex.com) here.\n'],
    ['a fence near the end', 'See [site](https://ex.com).\n\n```\ncode\n```\n'],
    ['task boxes after a fence', fence + '- [ ] open\n- [x] done\n'],
    ['a callout after a fence', fence + '> [!tip] 提示\n> body\n'],
    ['a link inside a fence stays', '```\n[site](https://ex.com)\n```\n\n[b](https://ex.com/b)\n'],
    ['a tilde fence and a footnote', '~~~\nx\n~~~\n\nOwn[^n]\n\n[^n]: mine\n'],
    ['blank lines and breaks', 'one\ntwo  \nthree\n\n\n\nfour\n'],
  ])('%s', (_name, lf) => {
    const want = renderArticle(lf, null, null, null, { linkFootnotes: true });
    for (const end of ['\r\n', '\r']) {
      expect(renderArticle(lf.replace(/\n/g, end), null, null, null, { linkFootnotes: true }), JSON.stringify(end)).toEqual(want);
    }
  });
});

describe('task items', () => {
  it('draws boxes coloured by state in a list without markers', () => {
    const root = parseHtml(body('- [ ] open\n- [x] done'));
    const ul = first(root, 'ul');
    expect(styleOf(ul)).toMatchObject({ 'list-style': 'none', 'padding-left': '8px' });
    const boxes = Array.from(root.querySelectorAll('li > span'), (s) => [s.textContent, styleOf(s)]);
    expect(boxes).toEqual([
      ['☐', { color: '#a6a29a', 'font-weight': '400' }],
      ['☑', { color: '#d97757', 'font-weight': '700' }],
    ]);
    expect(styleOf(first(root, 'li'))).toEqual({ margin: '6px 0' });
  });

  it('colours a box wherever it stands in the text, but not inside an attribute', () => {
    const html = body('Done ☑ here\n\n```\n☐ todo\n```\n\n![☑ ok](https://ex.com/a.png)');
    const root = parseHtml(html);
    expect(root.querySelectorAll('span').length).toBe(2);
    expect(first(root, 'img').getAttribute('alt')).toBe('☑ ok');
  });

  // Raw HTML passes through as written: quoted values may hold ">", and a "<" may open nothing.
  it.each([
    ['<abbr title="a > ☑ b">x</abbr> ☐', 1, 'a > ☑ b'],
    ["<abbr title='☐ > c'>x</abbr>", 0, '☐ > c'],
    ['<div>\n1 < "☑ open quote\n</div>', 1, null],
    // A quote inside an unquoted value opens nothing.
    ["<section><img alt=it's> ☐ <abbr title='a'>x</abbr> that's</section>", 1, 'a'],
    // The text of a raw-text element is no markup: a span there would show as written.
    ['<TEXTAREA>☐ </textareas>\n☑</textarea> ☐ <abbr title="t">x</abbr>', 1, 't'],
    ['<plaintext>☐ ☑', 0, null],
  ])('in raw HTML %j colours %i box(es) and keeps the attribute', (md, spans, title) => {
    const root = parseHtml(body(md));
    expect(root.querySelectorAll('span').length).toBe(spans);
    if (title !== null) expect(first(root, 'abbr').getAttribute('title')).toBe(title);
  });
});

describe('callouts', () => {
  it.each([
    ['> [!TIP] 提示\n> body', '提示'],
    ['> [!tip]\n> body', null],
    ['> [!tip] a-b\n> body', 'a-b'],
    ['> [!tip] <b>&x</b>\n> body', '<b>&x</b>'],
  ])('%j opens a callout titled %j', (md, title) => {
    const root = parseHtml(body(md));
    const q = first(root, 'blockquote');
    expect(q.hasAttribute('data-tip')).toBe(true);
    expect(q.getAttribute('data-tip')).toBe('');
    expect(styleOf(q)).toMatchObject({ background: '#f2efe8', 'border-left': '4px solid #d97757' });
    const head = q.firstElementChild!;
    if (title === null) expect(head.tagName).toBe('P');
    else {
      expect(head.tagName).toBe('SPAN');
      expect(head.textContent).toBe(title);
      expect(styleOf(head)).toEqual({ display: 'block', 'font-weight': '700', color: '#d97757', 'margin-bottom': '8px' });
    }
    expect(q.textContent).toContain('body');
    expect(q.innerHTML).not.toContain('TIP');
  });

  it('writes the attributes in order: data-tip, data-line, style', () => {
    expect(body('> [!tip] t\n> x')).toMatch(/^<blockquote data-tip data-line="0" style="/);
  });

  it('leaves a callout comment outside a quote as an ordinary comment, and a quote in a quote alone', () => {
    expect(body('<!--TIP:x-->')).toBe('<!--TIP:x-->');
    const root = parseHtml(body('> > [!tip] inner'));
    expect(root.querySelector('[data-tip]')).toBeNull();
  });
});

describe('images and embeds', () => {
  it.each([
    ['![[ cover.png ]]', PNG, 'cover.png'],
    ['![[images/cover.png]]', PNG, 'images/cover.png'],
    ['![a](my photo.png)', JPG, 'a'],
    ['![a](my photo.png "T")', JPG, 'a'],
    ['![a](<my photo.png>)', JPG, 'a'],
    ['![a](images/%E5%9B%BE.png)', JPG, 'a'],
    ['![a](elsewhere/%E5%9B%BE.png)', JPG, 'a'],
    ['![](images/cover.png)', PNG, 'images/cover.png'],
    ['![remote](https://ex.com/a.png)', 'https://ex.com/a.png', 'remote'],
    ['![](//cdn.ex.com/a.png)', '//cdn.ex.com/a.png', ''],
    ['![d](data:image/png;base64,AAAA)', 'data:image/png;base64,AAAA', 'd'],
  ])('%j resolves', (md, src, alt) => {
    const img = first(parseHtml(body(md)), 'img');
    expect(img.getAttribute('src')).toBe(src);
    expect(img.getAttribute('alt')).toBe(alt);
  });

  it('keeps a title and writes attributes in order', () => {
    expect(body('![a](my photo.png "T")')).toContain('<img src="' + JPG + '" alt="a" title="T" style="');
  });

  it.each([
    ['![x](images/%E7%8C%AB.png)', 'images/猫.png'],
    ['![[nowhere.png]]', 'nowhere.png'],
    ['![x](my pic.png)', 'my pic.png'],
  ])('%j renders the placeholder named %j', (md, name) => {
    const span = first(parseHtml(body(md)), 'span');
    expect(span.textContent).toBe(name + ' — 本地图片库里没有这张图，把图片文件拖进左侧编辑器即可');
    expect(styleOf(span)).toEqual({
      display: 'block',
      border: '1px dashed #e5e3dc',
      'border-radius': '8px',
      padding: '12px 14px',
      color: '#8a867e',
      'font-size': '13px',
      margin: '16px auto',
    });
  });

  it('renders nothing for an empty source, and every local image as a placeholder without a map', () => {
    expect(first(parseHtml(body('![]()')), 'p').innerHTML).toBe('');
    expect(renderArticle('![a](cover.png)').body).toContain('cover.png — 本地图片库');
  });

  it('escapes names and alt texts', () => {
    const html = renderArticle('![a"<b>](x".png)').body + renderArticle('![[<x>.png]]').body;
    expect(html).not.toMatch(/<b>|<x>/);
    expect(html).toContain('&lt;x&gt;.png');
  });
});

describe('soft line breaks', () => {
  it.each([
    ['中文\n继续', '中文继续'],
    ['word\nnext', 'word next'],
    ['中文\n：继续', '中文：继续'],
    ['word\n: next', 'word: next'],
    ['word\n中文', 'word 中文'],
    ['中文\nword', '中文 word'],
    ['“引文”\n继续', '“引文”继续'],
    ['全角！\n继续', '全角！继续'],
    ['中文\n`代码`', '中文<code'],
    ['`code`\n中文', '</code> 中文'],
    ['中文 **粗**\n体', '</strong>体'],
    ['😀\n中文', '😀 中文'],
    ['end  \nnext', 'end<br>next'],
  ])('%j → %j', (md, want) => {
    expect(paragraphText(md)).toContain(want);
  });
});
