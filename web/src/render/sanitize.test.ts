// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { renderArticle } from './renderArticle';
import { previewSafeHtml, previewSafeNodes } from './sanitize';
import { builtinTheme } from './themes';

const parse = (html: string) => {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
};

/** Every attribute left in the sanitised HTML, as "tag name=value". */
const attributes = (html: string) =>
  Array.from(parse(html).querySelectorAll('*')).flatMap((el) =>
    Array.from(el.attributes, (a) => el.tagName.toLowerCase() + ' ' + a.name + '=' + a.value),
  );

const HOSTILE: Array<[string, string, string[]]> = [
  ['a script block with its content', '<p>a</p><script>alert(1)</script><p>b</p>', ['script', 'alert']],
  ['an onerror handler on a raw image', '<img src="x.png" onerror="alert(1)">', ['onerror']],
  ['handlers in any letter case', '<div OnClick="alert(1)" onMouseOver="x()">d</div>', ['onclick', 'onmouseover']],
  ['a javascript: link', '<a href="javascript:alert(1)">x</a>', ['javascript']],
  [
    'a javascript: link hidden with tabs and entities',
    '<a href="jav&#x09;a&#10;script&#x3A;alert(1)">x</a>',
    ['script:', 'href'],
  ],
  ['a javascript: link behind blanks and letter case', '<a href="  &#106;AvAsCrIpT:alert(1)">x</a>', ['href']],
  ['a javascript: value in any attribute', '<span title="javascript:alert(1)">t</span>', ['title']],
  ['an iframe with srcdoc', '<iframe srcdoc="<script>parent.x()</script>"></iframe>', ['iframe', 'srcdoc']],
  ['srcdoc on any element', '<div srcdoc="x">d</div>', ['srcdoc']],
  ['an svg with an event handler', '<svg onload="alert(1)"><circle r="2" onclick="x()"></circle></svg>', ['onload', 'onclick']],
  ['a script link inside svg', '<svg><a xlink:href="javascript:alert(1)"><text>t</text></a></svg>', ['javascript']],
  ['an object and an embed', '<object data="x.swf"></object><embed src="x.swf">', ['object', 'embed']],
  [
    'a form with its action',
    '<form action="https://ex.com"><input name="q"><button formaction="https://ex.com">b</button></form>',
    ['form', 'action'],
  ],
  [
    'page-wide styles, metas and bases',
    '<style>body{display:none}</style><meta http-equiv="refresh" content="0"><base href="https://ex.com/">',
    ['style', 'meta', 'base'],
  ],
  ['a vbscript: value behind a no-break space', '<span title="&#xa0;VBScript:x">t</span>', ['title']],
  ['a javascript: link behind a zero-width space', '<a href="&#x200b;javascript:x">l</a>', ['href']],
];

describe('previewSafeHtml removes', () => {
  it.each(HOSTILE)('%s', (_name, html, gone) => {
    const out = previewSafeHtml(html).toLowerCase();
    for (const word of gone) expect(out).not.toContain(word);
  });
});

describe('previewSafeHtml keeps', () => {
  it('the rendered article: inline styles, data-line and data-tip marks, links and images', () => {
    const md = [
      '# T',
      '',
      'Text [link](https://ex.com) ![i](data:image/png;base64,iVBORw0KGgo=)',
      '',
      '> [!tip] 提示',
      '> x',
      '',
      '- [ ] task',
      '',
      '```js',
      'const a = 1;',
      '```',
      '',
      '| a |',
      '| - |',
      '| 1 |',
    ].join('\n');
    const { body } = renderArticle(md, builtinTheme('dark'));
    const safe = previewSafeHtml(body);
    expect(attributes(safe)).toEqual(attributes(body));
    expect(parse(safe).querySelectorAll('*').length).toBe(parse(body).querySelectorAll('*').length);
    expect(safe).toContain('data-tip');
  });

  it('ordinary raw HTML of drafts', () => {
    const html =
      '<div align="center" style="color:red"><b>b</b><font color="red">f</font><br><sub>s</sub><kbd>k</kbd>' +
      '<details><summary>s</summary>d</details><img src="https://ex.com/a.png" width="10"><img src="blob:app://x/1">' +
      '<a href="https://ex.com" target="_blank" rel="noopener">l</a><a href="mailto:a@b.c">m</a><a href="#top">t</a></div>';
    expect(attributes(previewSafeHtml(html))).toEqual(attributes(html));
  });

  it('an empty text as the empty text', () => {
    expect(previewSafeHtml('')).toBe('');
  });
});

describe('previewSafeNodes', () => {
  /** The nodes as markup, beside the page's own parse of the sanitised string. */
  const both = (html: string) => {
    const box = document.createElement('div');
    box.append(...previewSafeNodes(document, html));
    return [box.innerHTML, parse(previewSafeHtml(html)).innerHTML];
  };

  it.each([
    ...HOSTILE.map(([name, html]): [string, string] => [name, html]),
    ['the rendered article', renderArticle('# T\n\n- [x] a\n\n> q\n\n```js\nx\n```\n\n| a |\n| - |\n| 1 |').body],
    ['a table inside a paragraph, closed as the page closes it', '<p>a<table><tr><td>b</td></tr></table></p>'],
    ['white space and text before the first element', '  \n x<p>a</p>'],
    ['a doctype and a body tag of the draft', '<!DOCTYPE html><body><p>a</p></body>'],
  ])('are the nodes of the sanitised string: %s', (_name, html) => {
    const [nodes, viaString] = both(html);
    expect(nodes).toBe(viaString);
  });

  it('are none for an empty text', () => {
    expect(previewSafeNodes(document, '')).toEqual([]);
  });
});

describe('the rendered form', () => {
  it('keeps raw HTML unchanged in the render result that is copied and published', () => {
    const md = '<script>track()</script>\n\n<img src="x.png" onerror="alert(1)">';
    const r = renderArticle(md);
    expect(r.html).toContain('<script>track()</script>');
    expect(r.html).toContain('onerror="alert(1)"');
    expect(previewSafeHtml(r.html)).not.toMatch(/script|onerror/);
  });
});
