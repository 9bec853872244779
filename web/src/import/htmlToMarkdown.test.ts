// @vitest-environment jsdom
// parse5 parses fixtures as a browser does (and loads no frames).
import { describe, expect, it } from 'vitest';
import { collapseSpaces, escapeMarkdown, htmlToMarkdown, resolveLink } from './index';
import { convert, PAGE_URL } from '../testing/importPage';

type Case = [name: string, html: string, markdown: string];

function table(cases: Case[]) {
  it.each(cases)('%s', (_name, html, markdown) => {
    expect(convert(html)).toBe(markdown);
  });
}

describe('paragraphs, sections and spans', () => {
  table([
    ['paragraphs apart by one blank line', '<p>Hello <strong>world</strong></p><p>Second</p>', 'Hello **world**\n\nSecond'],
    [
      'nested sections and spans',
      '<section style="margin:0 8px"><section><span style="font-size:15px">第一段</span><span>继续</span></section>' +
        '<section>\n  <p><span><span>第二段</span></span></p>\n</section></section>',
      '第一段继续\n\n第二段',
    ],
    ['white space runs and no-break spaces fold to one space', '<p>a \n\t b&nbsp;&nbsp;c</p>', 'a b c'],
    ['br is a line break, trailing spaces go', '<p>one <br>  two</p>', 'one\ntwo'],
    ['hr is a block', '<p>a</p><hr><p>b</p>', 'a\n\n---\n\nb'],
    [
      'other block containers',
      '<article>a</article><header>b</header><footer>c</footer><figure>d<figcaption>e</figcaption></figure><address>f</address>',
      'a\n\nb\n\nc\n\nd\n\ne\n\nf',
    ],
    ['unknown elements give their content', '<p><font color="red">x</font><sup>2</sup><mark>y</mark></p>', 'x2y'],
    ['an item outside a list is a block', '<div>a<li> b </li>c</div>', 'a\n\nb\n\nc'],
    ['empty article', '<section> <span> </span> </section>', ''],
    [
      'internal placeholder characters in page text are dropped',
      '<ul><li>a\uFDD0b\uFDD3c</li></ul><pre>d\uFDD1e</pre>',
      '- abc\n\n```\nde\n```',
    ],
  ]);

  it('converts the element it is given by its own rule', () => {
    const doc = new DOMParser().parseFromString('<blockquote id="q">quoted</blockquote>', 'text/html');
    expect(htmlToMarkdown(doc.getElementById('q')!, PAGE_URL)).toBe('> quoted');
  });
});

describe('headings', () => {
  table([
    [
      'levels one to six',
      '<h1>A</h1><h2>B</h2><h3>C</h3><h4>D</h4><h5>E</h5><h6>F</h6>',
      '# A\n\n## B\n\n### C\n\n#### D\n\n##### E\n\n###### F',
    ],
    ['br inside joins with a space', '<h2>Title<br>part</h2>', '## Title part'],
    ['spans and emphasis inside', '<h3><span> <strong>粗</strong> 标题 </span></h3>', '### **粗** 标题'],
    ['empty heading gives nothing', '<h2> <span></span> </h2><p>x</p>', 'x'],
  ]);
});

describe('emphasis and strike-through', () => {
  table([
    [
      'bold and italic inside spans',
      '<p><span>a <strong><span>粗</span></strong> b <em><span> 斜 </span></em></span></p>',
      'a **粗** b *斜*',
    ],
    ['b and i', '<p><b>x</b> and <i>y</i></p>', '**x** and *y*'],
    ['strike-through tags', '<p><del>x</del> <s>y</s> <strike>z</strike></p>', '~~x~~ ~~y~~ ~~z~~'],
    ['empty emphasis gives nothing', '<p>a<strong> </strong>b<em></em>c<del> </del>d</p>', 'abcd'],
  ]);
});

describe('escaping', () => {
  table([
    ['markdown punctuation in text', '<p>a*b_c[d]e`f\\g</p>', 'a\\*b\\_c\\[d\\]e\\`f\\\\g'],
    ['code is not escaped', '<p><code>a*_[x]</code></p><pre><code>b*_\\</code></pre>', '`a*_[x]`\n\n```\nb*_\\\n```'],
  ]);

  it.each([
    ['a*b', 'a\\*b'],
    ['\\`_[]', '\\\\\\`\\_\\[\\]'],
    ['plain 中文', 'plain 中文'],
    ['<b>', '\\<b>'],
  ])('escapeMarkdown(%j)', (text, escaped) => {
    expect(escapeMarkdown(text)).toBe(escaped);
  });

  it('collapseSpaces folds every run of white space, no-break spaces included', () => {
    expect(collapseSpaces('a\u00a0\u00a0b \n\t c')).toBe('a b c');
    expect(collapseSpaces('   ')).toBe(' ');
  });
});

describe('links and images', () => {
  table([
    [
      'relative link resolves against the page',
      '<p><a href="/s/other?x=1">下一篇</a></p>',
      '[下一篇](https://mp.weixin.qq.com/s/other?x=1)',
    ],
    ['absolute link', '<p><a href=" https://example.com/a b ">x</a></p>', '[x](https://example.com/a%20b)'],
    [
      'link text is trimmed and may hold emphasis',
      '<p><a href="https://e.com/"> <strong>bold</strong> </a></p>',
      '[**bold**](https://e.com/)',
    ],
    ['"#" gives the text alone', '<p><a href="#">top</a></p>', 'top'],
    ['empty href gives the text alone', '<p><a href=" ">x</a></p>', 'x'],
    ['missing href gives the text alone', '<p><a name="n">x</a></p>', 'x'],
    [
      'javascript address in any case gives the text alone',
      '<p><a href="JavaScript:alert(1)">a</a> <a href="java\tscript:alert(1)">b</a></p>',
      'a b',
    ],
    ['link without text gives nothing', '<p>a<a href="https://e.com/"> </a>b</p>', 'ab'],
    [
      'image data-src wins over a relative src',
      '<p><img data-src="https://mmbiz.qpic.cn/x/640?wx_fmt=png" src="data/placeholder.gif" alt=" 图 \n 一 "></p>',
      '![图 一](https://mmbiz.qpic.cn/x/640?wx_fmt=png)',
    ],
    ['image src resolves against the page', '<p><img src="../img/a.png"></p>', '![](https://mp.weixin.qq.com/img/a.png)'],
    [
      'relative data-src resolves too',
      '<p><img data-src="pic.jpg" src="https://e.com/other.jpg"></p>',
      '![](https://mp.weixin.qq.com/s/pic.jpg)',
    ],
    ['image alt is escaped', '<p><img src="https://e.com/a.png" alt="a_b [c]"></p>', '![a\\_b \\[c\\]](https://e.com/a.png)'],
    ['image whose address is "#" gives nothing', '<p>a<img src="#">b</p>', 'ab'],
    ['empty data-src gives nothing even with src', '<p><img data-src="" src="https://e.com/a.png">x</p>', 'x'],
    ['image without any address gives nothing', '<p><img alt="x">y</p>', 'y'],
    [
      'every image stands as a block',
      '<p>before <img src="https://e.com/a.png"> after</p>',
      'before\n\n![](https://e.com/a.png)\n\nafter',
    ],
    [
      'linked image',
      '<p><a href="https://e.com/"><img src="https://e.com/a.png"></a></p>',
      '[![](https://e.com/a.png)](https://e.com/)',
    ],
  ]);

  it('resolveLink', () => {
    const context = { base: PAGE_URL };
    expect(resolveLink(undefined, context)).toBeNull();
    expect(resolveLink(null, context)).toBeNull();
    expect(resolveLink('  #  ', context)).toBeNull();
    expect(resolveLink('#part', context)).toBe(PAGE_URL + '#part');
    expect(resolveLink(' JAVASCRIPT:void(0)', context)).toBeNull();
    expect(resolveLink('//cdn.example.com/a.png', context)).toBe('https://cdn.example.com/a.png');
    expect(resolveLink('http://[bad', context)).toBeNull();
    expect(resolveLink('mailto:a@b.c', context)).toBe('mailto:a@b.c');
    // A base that is no URL still lets absolute addresses through.
    expect(resolveLink('https://e.com/x', { base: 'not a url' })).toBe('https://e.com/x');
    expect(resolveLink('x.png', { base: 'not a url' })).toBeNull();
  });
});

describe('code', () => {
  table([
    ['inline code folds white space and is trimmed', '<p>run <code> npm  i\n x </code> now</p>', 'run `npm i x` now'],
    ['empty inline code gives nothing', '<p>a<code> </code>b</p>', 'ab'],
    ['inline code holding backquotes', '<p><code>a`b</code> <code>`x`</code></p>', '``a`b`` `` `x` ``'],
    [
      'pre with code keeps indentation and inner spaces',
      '<pre><code>function f() {\n    return  1;\n}\n\n\n// end   \n\n</code></pre>',
      '```\nfunction f() {\n    return  1;\n}\n\n\n// end\n```',
    ],
    ['code block starting with indentation', '<p>x</p><pre>  a\n b</pre>', 'x\n\n```\n  a\n b\n```'],
    [
      "WeChat's one code element per line",
      '<section class="code-snippet__fix"><ul class="code-snippet__line-index"><li></li><li></li><li></li></ul>' +
        '<pre class="code-snippet__js" data-lang="javascript"><code><span class="code-snippet_outer">const a = 1;</span></code>' +
        '<code><span class="code-snippet_outer"><br></span></code>' +
        '<code><span class="code-snippet_outer">&nbsp; &nbsp;if (a) {}</span></code></pre></section>',
      '```\nconst a = 1;\n\n   if (a) {}\n```',
    ],
    ['per-line code elements already apart by line breaks', '<pre><code>a</code>\n<code>b</code></pre>', '```\na\nb\n```'],
    ['br inside pre contributes nothing', '<pre>a<br>b<br>c</pre>', '```\nabc\n```'],
    [
      'CR line ends written as references',
      '<pre>a&#13;\nb&#13;c</pre><pre><code>d&#13;</code><code>e</code></pre>',
      '```\na\nb\nc\n```\n\n```\nd\ne\n```',
    ],
    ['empty pre gives nothing', '<p>x</p><pre> \n </pre>', 'x'],
    ['a "```" line inside code gets a longer fence', '<pre>a\n```\nb</pre>', '````\na\n```\nb\n````'],
  ]);
});

describe('block quotes', () => {
  table([
    ['one paragraph', '<blockquote><p>引用</p></blockquote>', '> 引用'],
    ['paragraphs, line breaks and blank lines', '<blockquote>\n<p>a<br>b</p>\n<p>c</p>\n</blockquote>', '> a\n> b\n>\n> c'],
    ['nested quote', '<blockquote><p>a</p><blockquote><p>b</p></blockquote></blockquote>', '> a\n>\n> > b'],
    ['empty quote gives nothing', '<blockquote> <p></p> </blockquote>x', 'x'],
    ['code inside a quote', '<blockquote><pre>x\n  y</pre></blockquote>', '> ```\n> x\n>   y\n> ```'],
  ]);
});

describe('lists', () => {
  table([
    ['unordered', '<ul><li>a</li><li><section><span>b</span></section></li></ul>', '- a\n- b'],
    ['ordered skips empty items without counting them', '<ol start="5"><li>a</li><li> </li><li>b</li></ol>', '1. a\n2. b'],
    [
      'nested two deep, ordered and unordered',
      '<ol><li>a<ul><li>x<ol><li>y</li><li>z</li></ol></li></ul></li><li>b</li></ol>',
      '1. a\n\n   - x\n\n     1. y\n     2. z\n2. b',
    ],
    [
      'unordered holding ordered, two deep',
      '<ul><li><p>one</p><ol><li>two<ul><li>three</li></ul></li></ol></li></ul>',
      '- one\n\n  1. two\n\n     - three',
    ],
    ['continuation lines line up under the text', '<ul><li>a<br> b</li></ul>', '- a\n  b'],
    [
      'markers of 10 and more indent by four',
      '<ol>' + '<li>i</li>'.repeat(9) + '<li>j<br>k</li></ol>',
      Array(9)
        .fill(0)
        .map((_, n) => `${n + 1}. i`)
        .join('\n') + '\n10. j\n    k',
    ],
    ['children other than items are skipped', '<ul><p>stray</p><li>a</li></ul>', '- a'],
    ['empty list gives nothing', '<ul><li></li></ul>x', 'x'],
    [
      'code block inside an item keeps its lines',
      '<ol><li>run:<pre>a\n\n  b</pre></li></ol>',
      '1. run:\n\n   ```\n   a\n\n     b\n   ```',
    ],
    ['quote inside an item', '<ul><li><blockquote>q<br>r</blockquote></li></ul>', '- > q\n  > r'],
  ]);
});

describe('tables', () => {
  table([
    [
      'header row and body',
      '<table><tbody><tr><th>名称</th><th>说明</th></tr><tr><td><p>a</p><p>b</p></td><td><strong>x</strong> | y</td></tr></tbody></table>',
      '| 名称 | 说明 |\n| --- | --- |\n| a b | **x** \\| y |',
    ],
    [
      '2 x 2 with td header',
      '<table><tr><td>h1</td><td>h2</td></tr><tr><td>1</td><td>2</td></tr></table>',
      '| h1 | h2 |\n| --- | --- |\n| 1 | 2 |',
    ],
    [
      'rows of different widths become paragraphs',
      '<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></table>',
      'a b\n\nc d e',
    ],
    ['one column becomes paragraphs', '<table><tr><td>a</td></tr><tr><td>b</td></tr></table>', 'a\n\nb'],
    [
      'rows without cells are dropped',
      '<table><tr></tr><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>',
      '| a | b |\n| --- | --- |\n| 1 | 2 |',
    ],
    ['no rows give nothing', '<table><caption>c</caption></table>x', 'x'],
  ]);
});

describe('skipped content', () => {
  table([
    [
      'skipped tags',
      '<p>a</p><script>alert(1)</script><style>p{}</style><noscript>n</noscript><iframe>f</iframe>' +
        '<svg><text>s</text></svg><canvas>c</canvas><video src="v.mp4">v</video><audio>u</audio><p>b</p>',
      'a\n\nb',
    ],
    [
      'display none, in any spelling',
      '<div style="display:none">x</div><p style="color:red; DISPLAY : None !important">y</p><p style="display:none;display:block">z</p>',
      'z',
    ],
    ['comments give nothing', '<p>a<!-- note -->b</p>', 'ab'],
  ]);
});
