// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { previewSafeHtml, previewSafeNodes, RELATIVE_LINE as R, renderArticle } from '../render';
import { sampleArticle } from '../vault';
import { articleChunks, patchArticle, settleLines, splitTopLevel, type ShownChunk } from './articlePatch';

describe('splitTopLevel', () => {
  it.each([
    ['blocks, each with the text after it', '<p>a</p>\n<p>b</p>\n', ['<p>a</p>\n', '<p>b</p>\n']],
    ['text before the first element goes with it', 'x<p>a</p>', ['x<p>a</p>']],
    ['nested elements stay whole', '<ul><li><p>a</p></li></ul><p>b</p>', ['<ul><li><p>a</p></li></ul>', '<p>b</p>']],
    [
      'a void element at the top is a piece',
      '<hr style="a:b"><img src="x.png"><p>c</p>',
      ['<hr style="a:b">', '<img src="x.png">', '<p>c</p>'],
    ],
    [
      'a ">" inside a quoted value',
      '<p title="a>b" data-x=\'>\'>t</p><p>u</p>',
      ['<p title="a>b" data-x=\'>\'>t</p>', '<p>u</p>'],
    ],
    [
      'comments and stray closings do not count',
      '<!-- <p> --><p>a</p></span><p>b</p>',
      ['<!-- <p> --><p>a</p>', '</span><p>b</p>'],
    ],
    ['a comment after an element starts the next piece', '<p>a</p> <!--c--><p>b</p>', ['<p>a</p> ', '<!--c--><p>b</p>']],
    [
      'raw-text elements end at their own closing',
      '<script>if (a < b) "</p>"</script><p>x</p>',
      ['<script>if (a < b) "</p>"</script>', '<p>x</p>'],
    ],
    ['an element never closed runs to the end', '<p>a</p><div><p>b</p><p>c</p>', ['<p>a</p>', '<div><p>b</p><p>c</p>']],
    ['"/>" closes foreign elements', '<svg><path d="M0"/></svg><p>b</p>', ['<svg><path d="M0"/></svg>', '<p>b</p>']],
    ['"/>" leaves an HTML element open', '<div/><p>a</p><p>b</p>', ['<div/><p>a</p><p>b</p>']],
    ['a lone "<" is text', '<p>1 < 2</p>3 <4', ['<p>1 < 2</p>3 <4']],
  ])('%s', (_what, html, pieces) => {
    expect(splitTopLevel(html)).toEqual(pieces);
    expect(splitTopLevel(html).join('')).toBe(html);
  });
});

describe('splitTopLevel reads tags as the HTML parser does', () => {
  // The top-level nodes the parser makes of the whole, as HTML; the pieces must make the same.
  const parsed = (html: string) => {
    const doc = new DOMParser().parseFromString('<!DOCTYPE html><body>' + html, 'text/html');
    return Array.from(doc.body.childNodes, (n) => (n.nodeType === 1 ? (n as Element).outerHTML : n.textContent));
  };
  it.each([
    [
      'a quote inside an unquoted value',
      `<section><img alt=it's><div>'>inner</div><p>still inside</p></section><p>after</p>`,
      [`<section><img alt=it's><div>'>inner</div><p>still inside</p></section>`, '<p>after</p>'],
    ],
    ['a double quote inside an unquoted value', '<p title=a"b>x</p><p>"y</p>', ['<p title=a"b>x</p>', '<p>"y</p>']],
    ['a quote inside an attribute name', `<p a'b>x</p><p>'</p>`, [`<p a'b>x</p>`, `<p>'</p>`]],
    ['a quote right after a quoted value', `<p a="1"'b>x</p><p>'y</p>`, [`<p a="1"'b>x</p>`, `<p>'y</p>`]],
    ['an equals sign with blanks round it', `<p title = 'a>b' >x</p><p>y</p>`, [`<p title = 'a>b' >x</p>`, '<p>y</p>']],
    ['an attribute "=" with no value', '<p a=>x</p><p>y</p>', ['<p a=>x</p>', '<p>y</p>']],
    [
      '"/" ending an unquoted value does not close the element',
      '<svg><g a=b/></g></svg><p>c</p>',
      ['<svg><g a=b/></g></svg>', '<p>c</p>'],
    ],
    ['a quoted value and "/>" close a foreign element', `<svg><g a='b'/></svg><p>c</p>`, [`<svg><g a='b'/></svg>`, '<p>c</p>']],
    ['quotes in an end tag', `<p>a</p x='>'><p>b</p>`, [`<p>a</p x='>'>`, '<p>b</p>']],
    [
      'the empty comments "<!-->" and "<!--->"',
      '<p>a</p><!--><p>b</p><!---><p>c</p>',
      ['<p>a</p>', '<!--><p>b</p>', '<!---><p>c</p>'],
    ],
    ['a comment closed by "--!>"', '<!-- x --!><p>a</p><p>b</p>', ['<!-- x --!><p>a</p>', '<p>b</p>']],
    ['a bogus comment ends at its first ">"', `<p>a</p><! x='><p>b</p><p>c</p>`, ['<p>a</p>', `<! x='><p>b</p>`, '<p>c</p>']],
    ['a processing instruction is a bogus comment', '<? a="><p>b</p><p>c</p>', ['<? a="><p>b</p>', '<p>c</p>']],
    [
      '"</" and no name is a bogus comment, "</>" is nothing',
      '<p>a</p></ x="<p>"><p>b</p></><p>c</p>',
      ['<p>a</p>', '</ x="<p>"><p>b</p>', '</><p>c</p>'],
    ],
    ['raw text ends only at its own end tag', '<style>a{}</styles></style><p>x</p>', ['<style>a{}</styles></style>', '<p>x</p>']],
    ['a raw text end tag with attributes', `<textarea></textarea x=">"><p>y</p>`, [`<textarea></textarea x=">">`, '<p>y</p>']],
    ['plaintext holds the rest', '<p>a</p><plaintext></p><p>b', ['<p>a</p>', '<plaintext></p><p>b']],
    [
      'a stray end tag inside an element is ignored',
      '<div style="c"></span>in<p>x</p></div><p>y</p>',
      ['<div style="c"></span>in<p>x</p></div>', '<p>y</p>'],
    ],
    [
      'a formatting element closed by its block is reopened after it',
      '<div><b>x</div><p>y</p><p>z</p>',
      ['<div><b>x</div><p>y</p><p>z</p>'],
    ],
    ['"/>" on an HTML element inside another', '<div><b/>x</div><p>y</p>', ['<div><b/>x</div><p>y</p>']],
    [
      'an end tag in the text of an item closes it, and the cutting goes on once the parser is back at the top',
      '<ol><li><p>writes "</li>".</p></li></ol><p>a</p><p>b</p>',
      ['<ol><li><p>writes "</li>".</p></li></ol>', '<p>a</p>', '<p>b</p>'],
    ],
    [
      'an element the draft left open is closed with its paragraph',
      '<p>SHALL <COPYRIGHT HOLDER> BE LIABLE</p>\n<p>a</p><ul><li>b</li></ul>',
      ['<p>SHALL <COPYRIGHT HOLDER> BE LIABLE</p>\n', '<p>a</p>', '<ul><li>b</li></ul>'],
    ],
    [
      'a tangle whose elements are closed by those around them',
      '<div><p>x<span>y</div><blockquote><p>z</blockquote></p><p>a</p>',
      ['<div><p>x<span>y</div>', '<blockquote><p>z</blockquote>', '</p><p>a</p>'],
    ],
    [
      'a tangle inside a table is followed by the parser’s own rules, and the cutting goes on after it',
      '<table><tbody><tr><td><p>x</td></tr></tbody></table><p>a</p>',
      ['<table><tbody><tr><td><p>x</td></tr></tbody></table>', '<p>a</p>'],
    ],
    [
      'a formatting element closed by a tangle is reopened after it',
      '<ul><li><p><em>x</li></ul><p>a</p><p>b</p>',
      ['<ul><li><p><em>x</li></ul><p>a</p><p>b</p>'],
    ],
    // Raw text only where the tag opens it: in svg or math a script or style holds markup, and
    // the next HTML block tag leaves the foreign content.
    [
      'a script in svg in a sentence',
      '<p>draws <svg><script> here</p>\n<p>b</p>\n<p>c</p>\n',
      ['<p>draws <svg><script> here</p>\n', '<p>b</p>\n', '<p>c</p>\n'],
    ],
    ['a script in svg closed with it', '<svg><script></svg><p>b</p><p>c</p>', ['<svg><script></svg>', '<p>b</p>', '<p>c</p>']],
    ['a style in math, never closed', '<math><style><p>b</p><p>c</p>', ['<math><style><p>b</p>', '<p>c</p>']],
    [
      'a style in a select is ignored',
      '<select><style></select><p>b</p><p>c</p>',
      ['<select><style></select>', '<p>b</p>', '<p>c</p>'],
    ],
    ...['textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes', 'style', 'script'].map((t): [string, string, string[]] => [
      `a ${t} in svg holds markup`,
      `<svg><${t}><div></${t}></svg><p>b</p>`,
      [`<svg><${t}><div></${t}></svg><p>b</p>`],
    ]),
    [
      'a plaintext in svg is an svg element',
      '<svg><plaintext></svg><p>b</p><p>c</p>',
      ['<svg><plaintext></svg>', '<p>b</p>', '<p>c</p>'],
    ],
    ['noscript holds markup', '<noscript><div></noscript><p>b</p><p>c</p>', ['<noscript><div></noscript><p>b</p><p>c</p>']],
    // At an integration point the tags are HTML again; past it they are not.
    ...[
      ['foreignObject', '<svg><foreignObject>', '</foreignObject>', '</svg>'],
      ['desc', '<svg><desc>', '</desc>', '</svg>'],
      ['an svg title', '<svg><title>', '</title>', '</svg>'],
      ['annotation-xml for HTML', '<math><annotation-xml encoding="text/html">', '</annotation-xml>', '</math>'],
    ].map(([what, open, close, root]): [string, string, string[]] => [
      `a style in ${what} is raw text, one after it holds markup`,
      `${open}<style><div></style>${close}<style><div></style>${root}<p>b</p>`,
      [`${open}<style><div></style>${close}<style><div></style>${root}<p>b</p>`],
    ]),
    [
      'a style in annotation-xml for anything else holds markup',
      '<math><annotation-xml><style><div></style></annotation-xml></math><p>b</p>',
      ['<math><annotation-xml><style><div></style></annotation-xml></math><p>b</p>'],
    ],
    // A script's text after "<!--" is escaped, and double-escaped after a "<script" there: its end
    // tag then only ends the double escape. "-->" ends either.
    [
      'a script’s escaped and double-escaped text',
      '<script><!-- a </script><script><!-- <script> --></script><script><!--></script><script><!--<script></script>--></script>' +
        '<p>b</p><script><!-- <script></script><p>c</p>',
      [
        '<script><!-- a </script>',
        '<script><!-- <script> --></script>',
        '<script><!--></script>',
        '<script><!--<script></script>--></script>',
        '<p>b</p>',
        '<script><!-- <script></script><p>c</p>',
      ],
    ],
  ])('%s', (_what, html, pieces) => {
    const got = splitTopLevel(html);
    expect(got).toEqual(pieces);
    expect(got.join('')).toBe(html);
    expect(got.flatMap(parsed)).toEqual(parsed(html));
  });

  it('cuts tag soup only where the parser is back at the top level', () => {
    const parts = [
      ...['p', 'div', 'b', 'span', 'li', 'ul', 'table', 'tr', 'td', 'svg', 'a', 'h1', 'em', 'pre', 'select', 'button'],
      ...['font', 'template', 'math', 'dl', 'nobr', 'form'],
    ].flatMap((name) => [`<${name}>`, `</${name}>`]);
    parts.push('x', '<br>', '<hr>', '<b/>', '<g/>', '<option>', '<tbody>', '<caption>', '<dd>', '<dt>');
    let seed = 7;
    const pick = (n: number) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff), seed % n);
    let cut = 0;
    for (let k = 0; k < 10000; k++) {
      let html = '';
      for (let j = 2 + pick(14); j > 0; j--) html += parts[pick(parts.length)];
      const got = splitTopLevel(html);
      if (got.length < 2) continue;
      cut += 1;
      expect(got.flatMap(parsed), html).toEqual(parsed(html));
    }
    // Enough of them are cut at all for the comparison to say something.
    expect(cut).toBeGreaterThan(300);
  });

  it('cuts soup of raw text, foreign content and selects only where the preview shows what the whole does', () => {
    const parts = [
      ...['svg', 'math', 'select', 'p', 'div', 'b', 'style', 'script', 'textarea', 'title', 'xmp', 'noscript', 'foreignObject'],
      ...['desc', 'mi', 'iframe'],
    ].flatMap((name) => [`<${name}>`, `</${name}>`]);
    parts.push('x', '<!--', '-->', '<![CDATA[', ']]>', '<annotation-xml encoding="text/html">', '<option>', '<br>');
    // Script and style elements go with their text.
    const shown = (html: string) => {
      const body = new DOMParser().parseFromString('<!DOCTYPE html><body>' + html, 'text/html').body;
      for (const el of body.querySelectorAll('script, style')) el.remove();
      return body.innerHTML;
    };
    let seed = 5;
    const pick = (n: number) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff), seed % n);
    let cut = 0;
    for (let k = 0; k < 4000; k++) {
      let html = '';
      for (let j = 2 + pick(12); j > 0; j--) html += parts[pick(parts.length)];
      const got = splitTopLevel(html);
      expect(got.join('')).toBe(html);
      if (got.length < 2) continue;
      cut += 1;
      expect(got.map(shown).join(''), html).toBe(shown(html));
    }
    expect(cut).toBeGreaterThan(300);
  });

  it('goes on cutting a rendered article after raw HTML of the draft tangled a block, where the parser does', () => {
    const soup = ['</li>', '</p>', '</ul>', '</ol>', '</div>', '</span>', '<span>', '<x-y>', '<em>', '</em>', '<b>', '</b>'];
    soup.push('</blockquote>', '<p>', '<div>', '</h2>', '<br>', '</td>', '<li>', '<table>', '<a>', '</a>', '<dd>', '</dt>');
    const blocks = [
      (t: string) => `<p>${t}</p>\n`,
      (t: string) => `<ul>\n<li><p>${t}</p></li>\n<li>${t}</li>\n</ul>\n`,
      (t: string) => `<ol><li><p>a</p><ul><li><p>${t}</p></li></ul></li></ol>\n`,
      (t: string) => `<blockquote><p>${t}</p></blockquote>\n`,
      (t: string) => `<h2>${t}</h2>\n`,
      (t: string) => `<div><em>${t}</em></div>\n`,
    ];
    // Whether some end tag is not the innermost open element's, read as written.
    const tangled = (html: string) => {
      const open: string[] = [];
      for (const [, slash, name] of html.matchAll(/<(\/?)([a-z][a-z0-9-]*)>/g)) {
        if (!slash) {
          if (name !== 'br') open.push(name);
        } else if (open.includes(name) && open.pop() !== name) return true;
      }
      return false;
    };
    let seed = 11;
    const pick = (n: number) => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff), seed % n);
    let after = 0;
    for (let k = 0; k < 3000; k++) {
      const parts: string[] = [];
      for (let j = 3 + pick(5); j > 0; j--) {
        let text = 'x';
        if (pick(3) === 0) for (let m = 1 + pick(3); m > 0; m--) text += soup[pick(soup.length)] + 'y';
        parts.push(blocks[pick(blocks.length)](text));
      }
      const html = parts.join('');
      const got = splitTopLevel(html);
      expect(got.join('')).toBe(html);
      expect(got.flatMap(parsed), html).toEqual(parsed(html));
      // A block before the last tangled, and every block a piece of its own all the same.
      if (parts.slice(0, -1).some(tangled) && got.length === parts.length) after += 1;
    }
    expect(after).toBeGreaterThan(100);
  });
});

describe('articleChunks', () => {
  it('makes line marks relative to the first one of each piece', () => {
    expect(articleChunks('<ul data-line="7"><li data-line="7">a</li><li data-line="9">b</li></ul><p>x</p>')).toEqual([
      { key: `<ul data-line="${R}0"><li data-line="${R}0">a</li><li data-line="${R}2">b</li></ul>`, base: 7 },
      { key: '<p>x</p>', base: 0 },
    ]);
  });
});

function fill(html: string) {
  const container = document.createElement('div');
  const shown = patchArticle(container, [], articleChunks(html));
  return { container, shown };
}

const blocks = (lines: number[], texts: string[]) =>
  lines.map((line, i) => `<p data-line="${line}" style="margin:0">${texts[i]}</p>\n`).join('');

describe('patchArticle', () => {
  it('shows what sanitising the whole article shows', () => {
    const body =
      renderArticle(sampleArticle).body + '<p onclick="x()">raw <script>y()</script><img src="a.png" onerror="z()"></p>';
    const { container } = fill(body);
    const whole = document.createElement('div');
    whole.innerHTML = previewSafeHtml(body);
    expect(container.innerHTML).toBe(whole.innerHTML);
    expect(container.innerHTML).not.toMatch(/onclick|onerror|<script/);
  });

  it('rebuilds only the piece that changed', () => {
    const { container, shown } = fill(blocks([0, 2, 4], ['甲', '乙', '丙']));
    const [a, b, c] = [...container.querySelectorAll('p')];
    patchArticle(container, shown, articleChunks(blocks([0, 2, 4], ['甲', '乙乙', '丙'])));
    const after = [...container.querySelectorAll('p')];
    expect(after[0]).toBe(a);
    expect(after[1]).not.toBe(b);
    expect(after[2]).toBe(c);
    expect(after.map((p) => p.textContent)).toEqual(['甲', '乙乙', '丙']);
  });

  it('keeps the pieces below a new line and renumbers their marks', () => {
    const { container, shown } = fill(blocks([0, 2, 4], ['甲', '乙', '丙']));
    const old = [...container.querySelectorAll('p')];
    patchArticle(container, shown, articleChunks(blocks([0, 2, 4, 6], ['新', '甲', '乙', '丙'])));
    const now = [...container.querySelectorAll('p')];
    expect(now.slice(1)).toEqual(old);
    expect(now.map((p) => [p.textContent, p.getAttribute('data-line')])).toEqual([
      ['新', '0'],
      ['甲', '2'],
      ['乙', '4'],
      ['丙', '6'],
    ]);
  });

  it('follows a sequence of edits to the same text as a fresh fill', () => {
    const steps = [
      blocks([0, 2, 4], ['a', 'b', 'c']),
      blocks([0, 2], ['a', 'c']),
      blocks([0, 2, 5, 7], ['a', 'x', 'y', 'c']),
      '',
      blocks([1], ['z']) + '<ul data-line="3"><li data-line="3">i</li></ul>',
      blocks([1], ['z']) + '<ul data-line="4"><li data-line="4">i</li></ul>',
    ];
    const container = document.createElement('div');
    let shown: ShownChunk[] = [];
    for (const html of steps) {
      shown = patchArticle(container, shown, articleChunks(html));
      expect(container.innerHTML).toBe(fill(html).container.innerHTML);
    }
  });

  // The draft's own marks in raw HTML, in pieces that move: each reads as the full render shows it.
  it.each([
    ['single-quoted', `<p data-line="2">b <span data-line='7'>c</span></p>\n`],
    ['not a number', '<p data-line="2"><i data-line="x1">c</i><i data-line="">d</i><i data-line=" 4">e</i></p>\n'],
    [
      'a leading zero, a sign, upper case',
      '<div data-line="5"><b data-line="05">z</b><b data-line="-1">y</b><b DATA-LINE="6">x</b></div>\n',
    ],
    ['written as a relative one', `<p data-line="4"><b data-line="${R}2">q</b></p>\n`],
  ])('shows the draft’s own line marks as the full render does: %s', (_what, raw) => {
    const whole = (html: string) => {
      const box = document.createElement('div');
      box.innerHTML = previewSafeHtml(html);
      return box.innerHTML;
    };
    const before = blocks([0], ['甲']) + raw;
    const after = blocks([0, 1], ['新', '甲']) + raw.replace(/data-line="([25])"/, (_m, n) => `data-line="${Number(n) + 3}"`);
    const { container, shown } = fill(before);
    expect(container.innerHTML).toBe(whole(before));
    patchArticle(container, shown, articleChunks(after));
    expect(container.innerHTML).toBe(whole(after));
  });

  // Real articles whose own HTML the parser closes otherwise than its tags say, a long way up: an
  // edit further down goes through the sanitiser as its one block, and the preview shows what
  // sanitising the whole article shows, before and after.
  it.each([
    ['an end tag in the text of an item', '<ol><li><p>writes "</li>".</p></li></ol>\n'],
    ['an element left open in a paragraph', '<p>IN NO EVENT SHALL <COPYRIGHT HOLDER> BE LIABLE</p>\n'],
    ['a link anchor written as "/>"', '<a name="top" />\n<p>see <a href="https://example.com/a">a</a> and more</p>\n'],
    ['a script never closed', '<ul><li><p>removes a raw "<script>" block</p></li></ul>\n'],
  ])('sanitises only the block an edit changed below a tangle: %s', (_what, tangle) => {
    const html = (edit: string) =>
      tangle + blocks([10, 12, 14, 16, 18, 20, 22, 24], ['甲', '乙', '丙', '丁', edit, '己', '庚', '辛']);
    const whole = (body: string) => {
      const box = document.createElement('div');
      box.append(...previewSafeNodes(document, body));
      return box.innerHTML;
    };
    const { container, shown } = fill(html('戊'));
    expect(container.innerHTML).toBe(whole(html('戊')));
    const parse = vi.spyOn(DOMParser.prototype, 'parseFromString');
    try {
      patchArticle(container, shown, articleChunks(html('戊戊')));
      const parsed = parse.mock.calls.reduce((n, [text]) => n + String(text).length, 0);
      // The one block (in the sanitiser's own wrapping), not what follows the tangle.
      expect(parsed).toBeLessThan(blocks([18], ['戊戊']).length + 80);
    } finally {
      parse.mockRestore();
    }
    expect(container.innerHTML).toBe(whole(html('戊戊')));
  });

  it('keeps its place when a piece sanitises to nothing', () => {
    const { container, shown } = fill('<p>a</p><script>x()</script><p>c</p>');
    patchArticle(container, shown, articleChunks('<p>a</p><p>b</p><script>x()</script><p>c</p>'));
    expect(container.innerHTML).toBe('<p>a</p><p>b</p><p>c</p>');
  });
});

describe('patchArticle with many pieces at once', () => {
  const many = (n: number, extra = '') =>
    Array.from({ length: n }, (_, i) => `<p data-line="${i * 2}" style="m:0">第${i}段${i === 3 ? extra : ''}</p>\n`).join('');

  it.each([
    ['plain pieces', many(40)],
    ['a piece that sanitises away', many(40, '<script>x()</script>')],
    ['a split mark written by the draft', many(40, '<hr data-preview-split>')],
    ['an element the parser closes early', many(20) + '<p>a<table><tr><td>b</td></tr></table></p>' + many(20)],
  ])('builds them as a fresh one-by-one fill would: %s', (_what, html) => {
    const container = document.createElement('div');
    patchArticle(container, [], articleChunks(html));
    const oneByOne = document.createElement('div');
    for (const chunk of articleChunks(html)) {
      // Each piece parsed on its own in a body, as the page parses it (in a template a stray end
      // tag is dropped, where the body makes an element of it).
      const t = document.createElement('div');
      t.append(...previewSafeNodes(document, chunk.key));
      for (const el of [...t.querySelectorAll('[data-line]')]) {
        const value = el.getAttribute('data-line')!;
        if (value.startsWith(R)) el.setAttribute('data-line', String(Number(value.slice(1)) + chunk.base));
      }
      oneByOne.append(...t.childNodes);
    }
    expect(container.innerHTML).toBe(oneByOne.innerHTML);
    // Later edits still find their pieces.
    const edited = html.replace('第10段', '第十段');
    const again = document.createElement('div');
    patchArticle(again, patchArticle(again, [], articleChunks(html)), articleChunks(edited));
    expect(again.innerHTML).toBe(fill(edited).container.innerHTML);
  });
});

describe('patchArticle in slices', () => {
  const article = (n: number, word: string) =>
    renderArticle(
      Array.from({ length: n }, (_, i) =>
        i % 5 === 0 ? '## ' + word + i : word + ' 第' + i + '段 [链接](https://ex.com/' + i + ')',
      ).join('\n\n'),
      null,
      null,
      null,
      { linkFootnotes: true },
    ).body;

  /** Patches slice by slice until every chunk is shown; gives the number of steps taken. */
  function converge(container: Element, shown: ShownChunk[], next: ReturnType<typeof articleChunks>, size: number) {
    let steps = 0;
    do {
      shown = patchArticle(container, shown, next, size);
      steps++;
    } while (shown.length < next.length || shown.some((c, i) => c.key !== next[i].key));
    return { shown, steps };
  }

  it.each([
    ['a new article into an empty pane', 0, 7],
    ['a new article over another one', 120, 7],
    ['an edit over the same article', -1, 1],
  ])('ends where a full render does: %s', (_what, before, size) => {
    const body = article(120, '甲');
    const container = document.createElement('div');
    let shown: ShownChunk[] = [];
    if (before > 0) shown = patchArticle(container, shown, articleChunks(article(before, '乙')));
    if (before < 0) shown = patchArticle(container, shown, articleChunks(body.replace('第7段', '第七段')));
    const next = articleChunks(body);
    const { steps } = converge(container, shown, next, size);
    expect(container.innerHTML).toBe(fill(body).container.innerHTML);
    if (before >= 0) expect(steps).toBe(Math.ceil(next.length / size));
  });

  it('replaces a few changed pieces where they stand, slice by slice, and keeps the rest', () => {
    // Every fifth piece changes; the last piece, changed too, sanitises to nothing before and after.
    const pieces = (word: string) =>
      Array.from({ length: 40 }, (_, i) => `<p data-line="${i}" style="m:0">${i % 5 === 2 ? word : '段'}${i}</p>\n`).join('') +
      `<script>${word}()</script>`;
    const container = document.createElement('div');
    const before = patchArticle(container, [], articleChunks(pieces('甲')));
    const kept = [...container.querySelectorAll('p')].filter((p) => p.textContent?.startsWith('段'));
    const next = articleChunks(pieces('乙'));
    const { steps } = converge(container, before, next, 3);
    expect(container.innerHTML).toBe(fill(pieces('乙')).container.innerHTML);
    expect(kept.every((p) => container.contains(p))).toBe(true);
    expect(steps).toBe(Math.ceil(9 / 3));
  });

  it('shows the first slice in order, and a new article mid-way ends as its full render', () => {
    const first = articleChunks(article(80, '甲'));
    const container = document.createElement('div');
    const partial = patchArticle(container, [], first, 10);
    expect(partial.map((c) => c.key)).toEqual(first.slice(0, 10).map((c) => c.key));
    const prefix = document.createElement('div');
    patchArticle(prefix, [], first.slice(0, 10));
    expect(container.innerHTML).toBe(prefix.innerHTML);
    const other = article(90, '丙');
    converge(container, partial, articleChunks(other), 9);
    expect(container.innerHTML).toBe(fill(other).container.innerHTML);
  });
});

describe('patchArticle with line marks brought up to date later', () => {
  const article = (lines: number, shift: number) =>
    renderArticle(
      Array.from({ length: lines }, (_, i) => (i % 4 === 0 ? '## 节' + i : '- 项 ' + i + '\n- 又一项')).join('\n\n'),
    ).body.replace(/data-line="(\d+)"/g, (_m, n: string) => `data-line="${Number(n) + shift}"`);
  const domLines = (box: Element) => [...box.querySelectorAll('[data-line]')].map((el) => Number(el.getAttribute('data-line')));
  const markLines = (shown: readonly ShownChunk[]) => shown.flatMap((c) => c.marks.map((m) => m.rel + c.base));

  it.each([
    ['lines added above', [0, 5]],
    ['lines removed above', [7, 2]],
    ['two edits before the marks are brought up to date', [0, 3, 9]],
    ['back where it started', [0, 4, 0]],
  ])('ends as a fresh fill once settled, its marks read right before: %s', (_what, shifts) => {
    const box = document.createElement('div');
    let shown = patchArticle(box, [], articleChunks(article(40, shifts[0])));
    for (const shift of shifts.slice(1)) {
      // The first piece changes, the rest moves.
      const html = `<p data-line="0">新${shift}</p>\n` + article(40, shift);
      shown = patchArticle(box, shown, articleChunks(html), Infinity, undefined, true);
      expect(markLines(shown)).toEqual(domLines(fill(html).container));
      // Nothing renumbered yet: the kept pieces still carry the first numbers.
      if (shift !== shifts[0]) expect(domLines(box)).not.toEqual(markLines(shown));
    }
    const last = `<p data-line="0">新${shifts[shifts.length - 1]}</p>\n` + article(40, shifts[shifts.length - 1]);
    expect(settleLines(shown, 0, Infinity)).toBe(shown.length);
    expect(box.innerHTML).toBe(fill(last).container.innerHTML);
  });

  it('is brought up to date by a plain patch that follows', () => {
    const box = document.createElement('div');
    let shown = patchArticle(box, [], articleChunks(article(30, 0)));
    shown = patchArticle(box, shown, articleChunks('<p data-line="0">a</p>\n' + article(30, 6)), Infinity, undefined, true);
    const html = '<p data-line="0">b</p>\n' + article(30, 2);
    patchArticle(box, shown, articleChunks(html));
    expect(box.innerHTML).toBe(fill(html).container.innerHTML);
  });
});
