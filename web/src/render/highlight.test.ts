import { describe, expect, it } from 'vitest';
import {
  applyCodePalette,
  highlightCache,
  highlightCode,
  highlighterReady,
  loadHighlighter,
  splitHighlightedLines,
} from './highlight';
import { renderArticle } from './renderArticle';
import { first, parseHtml, styleOf } from '../testing/html';
import { builtinTheme, classicTheme, lightCodePalette } from './themes';

const pre = (md: string, themeId = 'classic') => first(parseHtml(renderArticle(md, builtinTheme(themeId)).body), 'pre');
const codeLines = (el: Element) => Array.from(el.querySelectorAll('code'), (c) => c.innerHTML);

// Runs first: the module-level highlighter slot starts empty in this file.
describe('before and after loading', () => {
  it('writes code plain until the highlighter is loaded, then coloured', async () => {
    const md = '```python\ndef f():\n    return 1\n```';
    expect(highlighterReady()).toBe(false);
    expect(pre(md).querySelector('span')).toBeNull();
    expect(highlightCache.size).toBe(0);
    const a = loadHighlighter();
    expect(loadHighlighter()).toBe(a);
    await a;
    expect(highlighterReady()).toBe(true);
    const keyword = first(pre(md), 'code span');
    expect(keyword.textContent).toBe('def');
    expect(keyword.getAttribute('style')).toBe('color:#9a3d9e');
    await loadHighlighter();
  });
});

describe('code blocks', () => {
  it('styles the block and each line', () => {
    const el = pre('```\nx\n```', 'minimal');
    expect(el.getAttribute('style')).toBe(
      'background:#fafafa;color:#292929;border-radius:6px;padding:14px 16px;overflow-x:auto;margin:0 0 16px;' +
        "font-family:ui-monospace, 'SF Mono', Menlo, Consolas, 'Liberation Mono', monospace;font-size:13.5px;line-height:1.62;" +
        'border:1px solid #ebebeb',
    );
    expect(el.getAttribute('data-line')).toBe('0');
    expect(styleOf(first(el, 'code'))).toEqual({
      display: 'block',
      'font-family': classicTheme.mono,
      'font-size': '13.5px',
      'line-height': '1.62',
      color: 'inherit',
      'white-space': 'pre',
    });
  });

  it('takes the first word of the info string as the language and labels it under lang chrome', () => {
    const el = pre('```js extra words\nconst a = 1;\n```', 'cream');
    const label = el.firstElementChild!;
    expect(label.tagName).toBe('SPAN');
    expect(label.textContent).toBe('JS');
    expect(styleOf(label)).toEqual({
      display: 'block',
      'text-align': 'right',
      'font-family': classicTheme.mono,
      'font-size': '11px',
      'letter-spacing': '0.12em',
      color: '#a39c90',
      'margin-bottom': '8px',
    });
    expect(el.querySelector('code span')).not.toBeNull();
  });

  it('detects the language of an unknown word and labels it with that word', () => {
    const el = pre('```my-lang\nfunction f() { return "x"; }\n```', 'indigo');
    expect(el.firstElementChild!.textContent).toBe('MY-LANG');
    expect(el.querySelector('code span[style]')).not.toBeNull();
  });

  it('leaves a block without language plain and unlabelled; dots are drawn anyway', () => {
    const md = '```\nconst a = 1;\n```';
    expect(pre(md, 'indigo').querySelector('span')).toBeNull();
    const dark = pre(md, 'dark');
    const dots = dark.firstElementChild!;
    expect(Array.from(dots.children, (d) => [d.textContent, d.getAttribute('style')])).toEqual([
      ['●', 'color:#ff5f56'],
      ['●', 'color:#ffbd2e;margin-left:7px'],
      ['●', 'color:#27c93f;margin-left:7px'],
    ]);
    expect(dots.getAttribute('style')).toBe('display:block;line-height:1;margin-bottom:12px');
    expect(dark.querySelectorAll('code span').length).toBe(0);
  });

  it('splits lines: blank lines become a no-break space and the final break leaves no empty line', () => {
    expect(codeLines(pre('```\na\n\nb\n```'))).toEqual(['a', '&nbsp;', 'b']);
    expect(codeLines(pre('    indented\n    code'))).toEqual(['indented', 'code']);
  });

  it('closes and reopens a token that spans lines', () => {
    const el = pre('```js\n/* one\ntwo */\nx\n```');
    const lines = codeLines(el);
    expect(lines.slice(0, 2)).toEqual(['<span style="color:#a39c90">/* one</span>', '<span style="color:#a39c90">two */</span>']);
  });

  it('writes an empty block as a pre holding only the chrome', () => {
    expect(pre('```js\n```', 'cream').innerHTML).toBe(pre('```js\n```', 'cream').firstElementChild!.outerHTML);
    expect(pre('```\n```').innerHTML).toBe('');
  });

  it('colours with the theme’s palette, dark or light', () => {
    const md = '```js\nreturn 1\n```';
    expect(first(pre(md, 'dark'), 'code span').getAttribute('style')).toBe('color:#ff7ab2');
    expect(first(pre(md, 'classic'), 'code span').getAttribute('style')).toBe('color:#9a3d9e');
  });

  it('escapes code, highlighted or not', () => {
    expect(pre('```\n<b>&</b>\n```').innerHTML).toContain('&lt;b&gt;&amp;&lt;/b&gt;');
    expect(pre('```html\n<b>&</b>\n```').textContent).toBe('<b>&</b>');
  });
});

describe('highlight cache', () => {
  it('keeps 128 blocks and forgets the least recently used first', () => {
    highlightCache.clear();
    for (let i = 0; i < 128; i++) highlightCode('x = ' + i, 'python');
    expect(highlightCache.size).toBe(128);
    highlightCode('x = 0', 'python'); // used again: now the newest
    highlightCode('x = 128', 'python'); // the 129th distinct block
    expect(highlightCache.size).toBe(128);
    expect(highlightCache.has('python\u0000x = 0')).toBe(true);
    expect(highlightCache.has('python\u0000x = 1')).toBe(false);
    expect(highlightCache.has('python\u0000x = 128')).toBe(true);
  });

  it('never highlights code without a language word', () => {
    expect(highlightCode('const a = 1', '')).toBeUndefined();
  });
});

describe('applyCodePalette', () => {
  it.each([
    ['<span class="hljs-title function_">f</span>', '<span style="color:#7a4a9e">f</span>'],
    ['<span class="function_ hljs-title">f</span>', '<span style="color:#7a4a9e">f</span>'],
    ['<span class="language-xml">x</span>', '<span>x</span>'],
    ['<span class="hljs-keyword">if</span> x', '<span style="color:#9a3d9e">if</span> x'],
  ])('%j', (html, want) => {
    expect(applyCodePalette(html, lightCodePalette)).toBe(want);
  });
});

describe('splitHighlightedLines', () => {
  it.each<[string, string[]]>([
    ['', []],
    ['a\n', ['a']],
    ['a\n\n', ['a', '&nbsp;']],
    ['  \n', ['&nbsp;']],
    ['   ', ['   ']],
    ['<span>a\nb</span>\n', ['<span>a</span>', '<span>b</span>']],
    ['<span>a\n \n</span>b', ['<span>a</span>', '&nbsp;', '<span></span>b']],
    ['<span>a</span>\n<span>', ['<span>a</span>']],
  ])('%j', (html, want) => {
    expect(splitHighlightedLines(html)).toEqual(want);
  });
});
