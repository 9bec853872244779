import { describe, expect, it } from 'vitest';
import { densityPresets } from './density';
import { renderArticle } from './renderArticle';
import { first, parseHtml, styleOf } from '../testing/html';
import type { Theme } from './theme';
import { builtinTheme, builtinThemes, classicTheme } from './themes';

const render = (md: string, theme: Theme | string = classicTheme) =>
  parseHtml(renderArticle(md, typeof theme === 'string' ? builtinTheme(theme) : theme).body);

const all = (root: ParentNode, sel: string) => Array.from(root.querySelectorAll(sel));

describe('headings', () => {
  it('gives the first token no top margin and later headings the theme’s', () => {
    const root = render('# A\n\ntext\n\n## B', { ...classicTheme, heading: { ...classicTheme.heading, decor: 'accent-bar' } });
    const [h1, h2] = all(root, 'h1, h2').map(styleOf);
    expect(h1).toMatchObject({ 'margin-top': '0', 'font-size': '28px', 'letter-spacing': '0.5px' });
    expect(h1['border-top']).toBeUndefined();
    expect(h2).toMatchObject({ 'margin-top': '28px', 'border-top': '3px solid #d97757', 'padding-top': '10px' });
  });

  it('writes the recipe in order', () => {
    expect(render('text\n\n### T').querySelector('h3')!.getAttribute('style')).toBe(
      "font-family:Georgia, 'Songti SC', 'SimSun', 'Times New Roman', serif;font-weight:700;color:#1a1a1a;" +
        'font-size:21px;line-height:1.4;margin-top:28px;margin-bottom:12px;letter-spacing:0.5px',
    );
  });

  it.each<[string, Record<string, string>]>([
    ['underline', { 'border-bottom': '2px solid #d97757', 'padding-bottom': '6px' }],
    ['rule', { 'border-bottom': '3px solid #d97757', 'padding-bottom': '8px', display: 'inline-block' }],
    ['band', { background: 'rgba(217,119,87,.12)', padding: '4px 10px', 'border-radius': '6px' }],
    ['left-bar', { 'border-left': '4px solid #d97757', 'padding-left': '12px' }],
    ['boxed', { border: '2px solid #d97757', padding: '6px 14px', 'border-radius': '4px', display: 'inline-block' }],
    ['center-rule', { 'text-align': 'center' }],
  ])('decor %s', (decor, want) => {
    const theme = { ...classicTheme, heading: { ...classicTheme.heading, decor: decor as Theme['heading']['decor'] } };
    expect(styleOf(first(render('x\n\n## H', theme), 'h2'))).toMatchObject(want);
  });

  it('numbers h2 headings over the whole article under numbered', () => {
    const root = render('# Top\n\n## A\n\n### sub\n\n## B\n\n> ## C', 'editorial');
    const numbers = all(root, 'h2').map((h) => h.firstElementChild?.textContent);
    expect(numbers).toEqual(['01', '02', '03']);
    expect(styleOf(first(root, 'h2 > span'))).toEqual({
      color: '#c43a2d',
      'font-weight': '700',
      'margin-right': '10px',
      'letter-spacing': '0.02em',
    });
    expect(first(root, 'h1').children.length).toBe(0);
    expect(first(root, 'h3').children.length).toBe(0);
  });

  it('starts every level with the marker glyph under marker', () => {
    const root = render('# a\n\n## b\n\n###### c', 'dark');
    for (const h of all(root, 'h1, h2, h6')) {
      expect(h.firstElementChild!.textContent).toBe('$');
      expect(styleOf(h.firstElementChild)).toEqual({ color: '#4ade80', 'margin-right': '8px' });
    }
  });

  it('draws a short rule under the text only, centred, under center-rule', () => {
    const h = first(render('## Title', 'ink'), 'h2');
    expect(styleOf(h)['text-align']).toBe('center');
    const span = h.firstElementChild!;
    expect(span.textContent).toBe('Title');
    expect(styleOf(span)).toEqual({ display: 'inline-block', 'border-bottom': '2px solid #4a6b52', 'padding-bottom': '7px' });
  });
});

describe('paragraphs', () => {
  it('indents and justifies top-level paragraphs as the theme asks', () => {
    expect(styleOf(first(render('x', 'ink'), 'p'))).toMatchObject({ 'text-indent': '2em', margin: '0 0 19px' });
    expect(styleOf(first(render('x', 'editorial'), 'p'))['text-align']).toBe('justify');
    expect(styleOf(first(render('x'), 'p'))).toEqual({
      'font-family': classicTheme.body.font,
      'font-size': '16px',
      'line-height': '1.75',
      color: '#2b2b2b',
      margin: '0 0 16px',
    });
  });

  it('enlarges and centres paragraphs of a pull quote, but not of a callout', () => {
    const root = render('> pulled\n\n> [!tip]\n> tip', 'editorial');
    const [pull, tip] = all(root, 'blockquote > p').map(styleOf);
    expect(pull).toMatchObject({ 'font-size': '18.24px', 'text-align': 'center', color: 'inherit', margin: '0' });
    expect(tip['font-size']).toBe('16px');
    expect(tip['text-align']).toBeUndefined();
  });
});

describe('lists', () => {
  it('draws bullets as hanging markers with inline text in a tight list (classic)', () => {
    const root = render('- one\n- two');
    expect(styleOf(first(root, 'ul'))).toMatchObject({ 'list-style': 'none', margin: '0 0 16px', 'padding-left': '26px' });
    const li = first(root, 'li');
    expect(styleOf(li)).toEqual({ margin: '6px 0', 'text-indent': '-1.4em' });
    const [marker, p] = Array.from(li.children);
    expect(marker.textContent).toBe('•');
    expect(styleOf(marker)).toEqual({ display: 'inline-block', width: '1.4em', 'text-indent': '0', color: '#d97757' });
    expect(p.tagName).toBe('P');
    expect(styleOf(p)).toMatchObject({ display: 'inline', margin: '0', color: 'inherit' });
  });

  it('makes the first paragraph of a loose item inline and un-indents the next ones', () => {
    const ps = all(render('- first\n\n  second\n- other'), 'li:first-child > p').map(styleOf);
    expect(ps[0].display).toBe('inline');
    expect(ps[1]).toMatchObject({ 'text-indent': '0' });
    expect(ps[1].display).toBeUndefined();
  });

  it.each<[string, (ol: Element) => void]>([
    [
      'minimal',
      (ol) => {
        expect(ol.getAttribute('start')).toBe('3');
        expect(styleOf(ol)['list-style']).toBeUndefined();
        expect(ol.querySelector('span')).toBeNull();
      },
    ],
    [
      'classic',
      (ol) => {
        expect(ol.hasAttribute('start')).toBe(false);
        const markers = all(ol, 'li > span');
        expect(markers.map((m) => m.textContent)).toEqual(['3.', '4.']);
        expect(styleOf(markers[0])).toMatchObject({ width: '1.8em', color: '#d97757', 'font-weight': '700' });
      },
    ],
    [
      'cream',
      (ol) => {
        const pills = all(ol, 'li > span > span');
        expect(pills.map((m) => m.textContent)).toEqual(['3', '4']);
        expect(styleOf(pills[0])).toMatchObject({ background: '#e0891a', color: '#fbf3e4', 'border-radius': '999px' });
        expect(styleOf(pills[0].parentElement)).toMatchObject({ width: '2em', color: 'inherit' });
        expect(styleOf(pills[0].parentElement)['font-weight']).toBeUndefined();
      },
    ],
  ])('numbers "3. a / 4. b" under %s', (theme, check) => {
    check(first(render('3. a\n4. b', theme), 'ol'));
  });

  it('uses the bullet colour of the theme and the white badge text without paper', () => {
    expect(styleOf(first(render('- a', 'minimal'), 'li > span')).color).toBe('#a8a49c');
    const pill = first(
      render('1. a', { ...builtinTheme('cream'), body: { ...builtinTheme('cream').body, bg: undefined } }),
      'li span span',
    );
    expect(styleOf(pill).color).toBe('#ffffff');
  });

  it('leaves markers to the browser when the bullet is empty', () => {
    const root = render('- a', { ...classicTheme, list: { bullet: '' } });
    expect(styleOf(first(root, 'ul'))['list-style']).toBeUndefined();
    expect(root.querySelector('li span')).toBeNull();
  });

  it('puts no margin on lists nested in a list item or a quote', () => {
    const root = render('- a\n  - b\n\n> - c');
    const [outer, inner, quoted] = all(root, 'ul').map(styleOf);
    expect(outer.margin).toBe('0 0 16px');
    expect(inner.margin).toBe('0');
    expect(quoted.margin).toBe('0');
  });
});

describe('quotes', () => {
  it.each<[string, Record<string, string>]>([
    [
      'classic',
      {
        'border-left': '4px solid #d97757',
        background: '#faf6f2',
        'border-radius': '0 6px 6px 0',
        padding: '12px 16px',
        color: '#4a4a45',
        margin: '20px 0',
      },
    ],
    [
      'cream',
      {
        background: '#ffffff',
        'border-radius': '14px',
        padding: '16px 20px',
        color: '#6b553a',
        margin: '22px 0',
        'box-shadow': '0 3px 14px rgba(160,110,40,.12)',
      },
    ],
    ['ink', { padding: '0 4px', color: '#55584f', margin: '26px 0', 'font-style': 'italic' }],
    [
      'editorial',
      {
        'border-top': '2px solid #c43a2d',
        'border-bottom': '2px solid #c43a2d',
        padding: '18px 4px',
        'text-align': 'center',
        'font-size': '18px',
        color: '#6b4a3f',
        margin: '26px 0',
        'font-style': 'italic',
        'font-family': "Georgia, 'Songti SC', serif",
        'line-height': '1.8',
      },
    ],
  ])('%s quote style', (theme, want) => {
    expect(styleOf(first(render('> q', theme), 'blockquote'))).toEqual(want);
  });

  it('lets an extra entry override a recipe property in place', () => {
    const style = first(render('> q', 'editorial'), 'blockquote').getAttribute('style')!;
    expect(style.indexOf('font-size:18px')).toBeLessThan(style.indexOf('color:'));
  });

  it('sets the bracket marks above and below the text', () => {
    const q = first(render('> 夜', 'night-sakura'), 'blockquote');
    const open = q.firstElementChild!;
    const close = q.lastElementChild!;
    expect([open.textContent, close.textContent]).toEqual(['『', '』']);
    expect(styleOf(open)).toEqual({
      display: 'block',
      color: '#e07a9f',
      'font-size': '25.6px',
      'line-height': '1',
      'margin-bottom': '4px',
    });
    expect(styleOf(close)).toMatchObject({ 'text-align': 'right', 'margin-top': '4px' });
  });

  it('draws a big opening mark when the theme asks', () => {
    const root = render('> q', { ...classicTheme, quote: { ...classicTheme.quote, bigMark: true } });
    const mark = first(root, 'blockquote > span');
    expect(mark.textContent).toBe('“');
    expect(styleOf(mark)).toMatchObject({ 'font-family': 'Georgia, serif', 'font-size': '26px', 'vertical-align': '-4px' });
  });
});

describe('thematic breaks', () => {
  it.each<[string, string, Record<string, string>]>([
    ['minimal', 'hr', { border: 'none', 'border-top': '1px solid #e0e0e0', margin: '32px auto', width: '15%' }],
    ['classic', 'hr', { border: 'none', 'border-top': '1px solid #e5e3dc', margin: '28px 0' }],
    ['graphite', 'hr', { border: 'none', 'border-top': '3px double rgba(255,255,255,.12)', margin: '30px 0' }],
    ['cream', 'hr', { border: 'none', 'border-top': '1px dashed #e8d2a8', margin: '30px 0' }],
    ['ink', 'hr', { border: 'none', 'border-top': '1px dotted #dcded3', margin: '34px 0' }],
  ])('%s', (theme, tag, want) => {
    expect(styleOf(first(render('a\n\n---\n\nb', theme), tag))).toEqual(want);
  });

  it('writes a centred glyph paragraph under glyph', () => {
    const p = all(render('a\n\n---\n\nb', 'editorial'), 'p')[1];
    expect(p.textContent).toBe('❋');
    expect(styleOf(p)).toEqual({
      margin: '32px 0',
      'text-align': 'center',
      color: '#c43a2d',
      'font-size': '16.8px',
      'letter-spacing': '0.5em',
      'padding-left': '0.5em',
      'line-height': '1',
    });
  });

  it('uses the self-closing form', () => {
    expect(renderArticle('---').body).toMatch(/^<hr style="[^"]*" \/>/);
  });
});

describe('tables', () => {
  const table = '| h | i |\n| :-: | --: |\n' + '| 1 | a |\n'.repeat(5);

  it('stripes even body rows under striped and paints head cells', () => {
    const root = render(table, 'indigo');
    const rows = all(root, 'tbody tr').map((tr) => styleOf(tr).background ?? null);
    expect(rows).toEqual([null, '#eef2f9', null, '#eef2f9', null]);
    expect(first(root, 'thead tr').hasAttribute('style')).toBe(false);
    expect(styleOf(first(root, 'th'))).toEqual({
      border: 'none',
      'border-bottom': '2px solid #dde4ef',
      padding: '8px 12px',
      'text-align': 'left',
      'font-weight': '700',
      background: '#eef2f9',
      color: '#2b3648',
    });
  });

  it('draws only bottom rules under minimal, and drops column alignment', () => {
    const root = render(table, 'minimal');
    expect(styleOf(first(root, 'th'))).toEqual({
      border: 'none',
      'border-bottom': '2px solid #e0e0e0',
      padding: '8px 12px',
      'text-align': 'left',
      'font-weight': '700',
      color: '#171717',
    });
    expect(styleOf(first(root, 'td'))).toEqual({ border: 'none', 'border-bottom': '1px solid #e0e0e0', padding: '8px 12px' });
  });

  it('draws a grid and sizes the table under classic', () => {
    const root = render(table);
    expect(styleOf(first(root, 'td'))).toEqual({ border: '1px solid #e5e3dc', padding: '8px 12px' });
    expect(styleOf(first(root, 'table'))).toMatchObject({
      'font-size': '15px',
      'border-collapse': 'collapse',
      width: '100%',
      margin: '0 0 16px',
    });
  });
});

describe('inline elements', () => {
  it.each<[string, string, string]>([
    ['~~old~~', 'del', 'color:#a6a29a'],
    ['==new==', 'mark', 'background:#fff3c4;color:#4a3a10;border-radius:3px;padding:1px 4px'],
    ['**b**', 'strong', 'font-weight:700;color:inherit'],
    ['*i*', 'em', 'font-style: italic;'],
    ['[l](https://x.io)', 'a', 'color:#d97757;text-decoration:underline;word-break:break-all'],
    [
      '`c`',
      'code',
      "background:#f4f1ec;color:#26231e;border-radius:4px;padding:2px 5px;font-family:ui-monospace, 'SF Mono', Menlo, Consolas, 'Liberation Mono', monospace;font-size:0.9em",
    ],
  ])('%s → %s', (md, tag, style) => {
    expect(first(render(md), tag).getAttribute('style')).toBe(style);
  });

  it('appends the extra declarations of inline code', () => {
    expect(styleOf(first(render('`c`', 'dark'), 'code'))).toMatchObject({
      border: '1px solid rgba(74,222,128,.22)',
      'text-shadow': '0 0 8px rgba(74,222,128,.35)',
    });
  });

  it('escapes inline code and link addresses', () => {
    const html = renderArticle('`<b>"x"</b>` [a](https://x.io/?a=1&b="2")').body;
    expect(html).toContain('&lt;b&gt;&quot;x&quot;&lt;/b&gt;');
    expect(html).toContain('href="https://x.io/?a=1&amp;b=%222%22"');
  });
});

describe('images', () => {
  const src = 'https://ex.com/cat.png';

  it('captions a block image under a caption theme with its alt text, or its title', () => {
    for (const [md, caption] of [
      [`![cat](${src})`, 'cat'],
      [`![cat](${src} "t")`, 't'],
    ]) {
      const outer = first(render(md, 'editorial'), 'p > span');
      expect(styleOf(outer)).toEqual({ display: 'block', margin: '20px auto', 'text-align': 'center' });
      expect(styleOf(first(outer, 'img'))).toEqual({
        'max-width': '100%',
        'border-radius': '0',
        display: 'block',
        margin: '0 auto',
      });
      const cap = outer.lastElementChild!;
      expect(cap.textContent).toBe(caption);
      expect(styleOf(cap)).toEqual({
        display: 'block',
        'margin-top': '8px',
        'font-size': '12px',
        'line-height': '1.6',
        color: '#8a8376',
      });
    }
  });

  it('writes an image next to text inline and without caption', () => {
    const root = render(`see ![cat](${src}) here`, 'editorial');
    expect(root.querySelector('p > span')).toBeNull();
    expect(styleOf(first(root, 'img'))).toEqual({
      'max-width': '100%',
      'border-radius': '0',
      display: 'inline-block',
      'vertical-align': 'middle',
    });
  });

  it('frames images and uses the image margin on block images without caption', () => {
    expect(styleOf(first(render(`![a](${src})\n![b](${src})`, 'cream'), 'img'))).toEqual({
      'max-width': '100%',
      'border-radius': '14px',
      display: 'block',
      margin: '18px auto',
      border: '3px solid #f0e6d2',
    });
  });
});

describe('footnotes', () => {
  it('shows a footnote referenced twice as [1] at both places and once in the block', () => {
    const root = render('a[^x] b[^x] c[^y]\n\n[^y]: why\n[^x]: ex');
    expect(all(root, 'sup').map((s) => s.textContent)).toEqual(['[1]', '[1]', '[2]']);
    expect(styleOf(first(root, 'sup'))).toEqual({ 'font-size': '0.72em', 'line-height': '1', color: '#d97757' });
    const block = first(root, 'section');
    expect(styleOf(block)).toEqual({ 'margin-top': '36px', 'padding-top': '14px', 'border-top': '1px solid #e5e3dc' });
    const notes = all(block, 'p');
    expect(notes.map((p) => p.textContent)).toEqual(['[1] ex', '[2] why']);
    expect(styleOf(notes[0])).toEqual({ margin: '3px 0', 'font-size': '12px', 'line-height': '1.6', color: '#8a867e' });
    expect(styleOf(notes[0].firstElementChild)).toEqual({ color: '#d97757', 'font-weight': '700', 'margin-right': '4px' });
    expect(root.querySelector('a')).toBeNull();
  });

  it('numbers inline footnotes with the others', () => {
    expect(all(render('a^[inline] b[^n]\n\n[^n]: n'), 'section p').map((p) => p.textContent)).toEqual(['[1] inline', '[2] n']);
  });
});

describe('every theme at every density', () => {
  const article = [
    '# Title',
    '',
    'Text with **bold**, *em*, ~~del~~, ==mark==, `code`, [link](https://ex.com) and a note[^1].',
    '',
    '## Section',
    '',
    '- item',
    '  - nested',
    '- [ ] task',
    '',
    '1. one',
    '2. two',
    '',
    '> quote',
    '',
    '> [!tip] 提示',
    '> tip',
    '',
    '| a | b |',
    '| - | - |',
    '| 1 | 2 |',
    '| 3 | 4 |',
    '',
    '---',
    '',
    '![img](https://ex.com/a.png "cap")',
    '',
    '![[missing.png]]',
    '',
    '```js',
    'const a = 1;',
    '```',
    '',
    '[^1]: note',
  ].join('\n');

  const cases = builtinThemes.flatMap((t) => densityPresets.map((d) => [t.id, d.id] as const));

  it.each(cases)('%s at %s: no classes, a style on every element, scaled sizes', (themeId, densityId) => {
    const theme = builtinTheme(themeId);
    const scale = densityPresets.find((d) => d.id === densityId)!.scale;
    const r = renderArticle(article, theme, {}, scale, { linkFootnotes: false });
    const root = parseHtml(r.html);
    expect(root.querySelector('[class]')).toBeNull();
    // Plain table structure tags are the only ones written without a style.
    const unstyled = all(root, '*')
      .filter((e) => !e.hasAttribute('style'))
      .map((e) => e.tagName);
    expect(new Set(unstyled)).toEqual(new Set(['THEAD', 'TBODY', 'TR']));
    const p = styleOf(first(root, 'section > p'));
    const factor = scale.font;
    expect(p['font-size']).toBe(String(Math.round(parseFloat(theme.body.fontSize) * factor * 100) / 100) + 'px');
    expect(styleOf(first(root, 'h1'))['font-size']).toBe(
      String(Math.round(parseFloat(theme.headingSizes.h1) * factor * 100) / 100) + 'px',
    );
    expect(styleOf(first(root, 'pre'))['font-size']).toBe(theme.codeBlock.fontSize);
    expect(styleOf(first(root, 'strong')).color).toBe(theme.strongColor);
    expect(styleOf(first(root, 'a')).color).toBe(theme.link.color);
    expect(styleOf(first(root, 'blockquote[data-tip]')).background).toBe(theme.callout.background);
    expect(
      first(root, 'section')
        .getAttribute('style')!
        .startsWith('font-family:' + theme.body.font),
    ).toBe(true);
  });
});
