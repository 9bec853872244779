// @vitest-environment jsdom
import MarkdownIt from 'markdown-it';
import { describe, expect, it } from 'vitest';
import { articleElement, convert, PAGE_URL } from '../testing/importPage';
import { htmlToMarkdown } from './htmlToMarkdown';

// Parsed with the article renderer's options: raw HTML on, no line-break, link or typography extras.
const md = new MarkdownIt({ html: true, breaks: false, linkify: false, typographer: false });

const SAME_ELEMENT: Record<string, string> = { B: 'STRONG', I: 'EM', DEL: 'S', STRIKE: 'S' };
const STRUCTURE = new Set([
  'H1',
  'H2',
  'H3',
  'H4',
  'H5',
  'H6',
  'P',
  'STRONG',
  'EM',
  'S',
  'A',
  'IMG',
  'CODE',
  'PRE',
  'BLOCKQUOTE',
  'UL',
  'OL',
  'LI',
  'TABLE',
  'TR',
  'TH',
  'TD',
  'HR',
]);

// The element names that carry an article's structure, in document order. Wrappers (section, span,
// thead, tbody) carry none; a code block counts once whatever its inner markup; a paragraph directly
// inside a list item only tells a loose list from a tight one.
function structure(root: Element): string[] {
  const names: string[] = [];
  const walk = (element: Element) => {
    for (const child of Array.from(element.children)) {
      const tag = child.tagName.toUpperCase();
      if (['SCRIPT', 'STYLE', 'SVG'].includes(tag) || /display\s*:\s*none/i.test(child.getAttribute('style') ?? '')) continue;
      const name = SAME_ELEMENT[tag] ?? tag;
      const looseParagraph = name === 'P' && element.tagName.toUpperCase() === 'LI';
      if (STRUCTURE.has(name) && !looseParagraph) names.push(name);
      if (name !== 'PRE') walk(child);
    }
  };
  walk(root);
  return names;
}

function rendered(markdown: string): Element {
  const doc = new DOMParser().parseFromString(`<body><main>${md.render(markdown)}</main></body>`, 'text/html');
  return doc.querySelector('main')!;
}

const ARTICLE = `
<section style="font-size: 16px; color: #333">
  <h2 style="text-align:center"><span style="color:#07c160">一、</span><span>开始之前</span></h2>
  <section><p><span style="font-size:15px">这是<strong><span>第一段</span></strong>，带<em>斜体</em>和<del>删除线</del>，
    还有<a href="/s/next">相对链接</a>与<a href="https://example.com/doc">绝对链接</a>。</span></p></section>
  <p style="text-align:center"><img class="rich_pages wxw-img" data-src="https://mmbiz.qpic.cn/a/640?wx_fmt=png" src="data:image/gif;base64,R0lGOD" alt="示意图"></p>
  <blockquote style="border-left:3px solid #ccc"><p><span>引用一行</span></p><p><span>引用第二行</span></p></blockquote>
  <ol><li><section><span>第一步</span></section>
        <ul><li><span>细节 a</span></li><li><span>细节 b</span></li></ul></li>
      <li><section>第二步</section></li></ol>
  <p>用 <code>npm i</code> 安装：</p>
  <section class="code-snippet__fix"><pre class="code-snippet__js" data-lang="bash"><code><span>npm i</span></code><code><span>npm run build</span></code></pre></section>
  <pre><code>const x = 1;\n  return x;</code></pre>
  <table><tbody><tr><th>名称</th><th>说明</th></tr><tr><td>a</td><td><b>粗</b></td></tr></tbody></table>
  <hr>
  <p><i>完</i></p>
  <script>var oriCreateTime = '1700000000';</script>
  <svg><rect></rect></svg>
  <div style="display:none"><p>隐藏</p></div>
</section>`;

describe('round trip through markdown-it', () => {
  it('reads the converted article back as the same structure', () => {
    const source = articleElement(ARTICLE);
    const markdown = htmlToMarkdown(source, PAGE_URL);
    const back = rendered(markdown);
    expect(structure(back)).toEqual(structure(source));
    expect(structure(source)).toEqual([
      'H2',
      'P',
      'STRONG',
      'EM',
      'S',
      'A',
      'A',
      'P',
      'IMG',
      'BLOCKQUOTE',
      'P',
      'P',
      'OL',
      'LI',
      'UL',
      'LI',
      'LI',
      'LI',
      'P',
      'CODE',
      'PRE',
      'PRE',
      'TABLE',
      'TR',
      'TH',
      'TH',
      'TR',
      'TD',
      'TD',
      'STRONG',
      'HR',
      'P',
      'EM',
    ]);
  });

  it('keeps texts, addresses and code lines', () => {
    const back = rendered(convert(ARTICLE));
    expect(back.querySelector('h2')!.textContent).toBe('一、开始之前');
    expect(Array.from(back.querySelectorAll('a'), (a) => a.getAttribute('href'))).toEqual([
      'https://mp.weixin.qq.com/s/next',
      'https://example.com/doc',
    ]);
    expect(back.querySelector('img')!.getAttribute('src')).toBe('https://mmbiz.qpic.cn/a/640?wx_fmt=png');
    expect(back.querySelector('img')!.getAttribute('alt')).toBe('示意图');
    expect(Array.from(back.querySelectorAll('pre'), (pre) => pre.textContent)).toEqual([
      'npm i\nnpm run build\n',
      'const x = 1;\n  return x;\n',
    ]);
    expect(back.textContent).not.toContain('隐藏');
    expect(back.textContent).not.toContain('oriCreateTime');
  });
});

describe('outside markup stays outside', () => {
  const HOSTILE = `
<p onclick="steal()" style="background:url(javascript:x)"><span onmouseover="x()">文字 &lt;img src=x onerror=alert(1)&gt; 与 &lt;script&gt;alert(2)&lt;/script&gt;</span></p>
<p>end of a text &lt;<span>img src=x onerror=alert(3)&gt;</span></p>
<p><a href="javascript:alert(4)" onclick="x()">坏链接</a> <a href="foo:<img src=x onerror=alert(5)> y">怪地址</a>
   <a href="https://e.com/a)![x](javascript:alert(6))">括号</a></p>
<p><img src="https://e.com/a.png" onerror="alert(7)" style="width:1px" alt="&quot; onerror=&quot;alert(8)"></p>
<p><code>x\`&lt;img src=x onerror=alert(9)&gt;\`</code></p>
<pre>line\n\`\`\`\n&lt;img src=x onerror=alert(10)&gt;</pre>
<table><tr><td>a</td><td><code>b|&lt;img src=x onerror=alert(11)&gt;</code></td></tr><tr><td>1</td><td>2</td></tr></table>`;

  it('gives Markdown whose rendering carries no script, handler, style or javascript address', () => {
    const markdown = convert(HOSTILE);
    const back = rendered(markdown);
    const all = Array.from(back.querySelectorAll('*'));
    expect(all.map((el) => el.tagName.toLowerCase()).filter((t) => ['script', 'iframe'].includes(t))).toEqual([]);
    for (const el of all) {
      for (const attr of Array.from(el.attributes)) {
        expect(attr.name.startsWith('on') || attr.name === 'style', `${el.tagName} ${attr.name}`).toBe(false);
        expect(/^\s*javascript:/i.test(attr.value), `${el.tagName} ${attr.name}=${attr.value}`).toBe(false);
      }
    }
    // Only the one real image comes back as an image; every other "<img" stays text.
    expect(Array.from(back.querySelectorAll('img'), (img) => img.getAttribute('src'))).toEqual(['https://e.com/a.png']);
    expect(back.textContent).toContain('文字 <img src=x onerror=alert(1)> 与 <script>alert(2)</script>');
    expect(back.querySelector('pre')!.textContent).toBe('line\n```\n<img src=x onerror=alert(10)>\n');
  });

  it('keeps odd addresses as one destination', () => {
    const back = rendered(
      convert('<p><a href="foo:<b> y">a</a> <a href="https://e.com/a)b(">b</a> <a href="https://e.com/q?x=\\y">c</a></p>'),
    );
    expect(Array.from(back.querySelectorAll('a'), (a) => [a.textContent, a.getAttribute('href')])).toEqual([
      ['a', 'foo:%3Cb%3E%20y'],
      ['b', 'https://e.com/a%29b%28'],
      ['c', 'https://e.com/q?x=%5Cy'],
    ]);
  });
});
