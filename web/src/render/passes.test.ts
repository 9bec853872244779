import { describe, expect, it } from 'vitest';
import { linkFootnotePass, taskCalloutPass } from './passes';
import { findClosingParen, splitDestAndTitle } from './syntax';

describe('link-to-footnote pass', () => {
  it('numbers outside links by first appearance and gathers one definition per address', () => {
    const src = 'See [docs](https://ex.com/a "Title") and [more](http://b.org).\nAgain [again](https://ex.com/a)\n\n\n';
    expect(linkFootnotePass(src)).toBe(
      'See docs[^wxlink1] and more[^wxlink2].\nAgain again[^wxlink1]\n\n[^wxlink1]: https://ex.com/a\n\n[^wxlink2]: http://b.org\n',
    );
  });

  it('writes the address for an empty bracket text', () => {
    expect(linkFootnotePass('[](https://ex.com)')).toBe('https://ex.com[^wxlink1]\n\n[^wxlink1]: https://ex.com\n');
  });

  it.each([
    ['a WeChat article', '[a](https://mp.weixin.qq.com/s/xyz)'],
    ['a WeChat article in capitals', '[a](HTTPS://MP.WEIXIN.QQ.COM/s/xyz)'],
    ['a relative link', '[a](docs/page.md)'],
    ['a mail link', '[a](mailto:me@ex.com)'],
    ['an image with an outside source', '![a](https://ex.com/a.png)'],
    ['an escaped bracket', '\\[a](https://ex.com)'],
    ['a footnote reference', 'x[^1](https://ex.com)\n\n[^1]: n'],
    ['a link in backticks', 'use `[a](https://ex.com)` here'],
    ['a link in double backticks', 'use ``x ` [a](https://ex.com)`` here'],
    ['a reference definition', '[a]: https://ex.com'],
    ['a reference-style link', '[a][ref]\n\n[ref]: https://ex.com'],
    ['a link without closing paren', '[a](https://ex.com'],
    ['a link in a fenced block', '```\n[a](https://ex.com)\n```'],
    ['a link in a tilde fence', '  ~~~md\n[a](https://ex.com)\n  ~~~'],
  ])('leaves %s alone, character for character', (_name, src) => {
    expect(linkFootnotePass(src)).toBe(src);
  });

  it('rewrites links after a fenced block closes and keeps the line count before the last line', () => {
    const src = '```\n[a](https://x.io)\n```\n[b](https://y.io)\ntail';
    const out = linkFootnotePass(src);
    expect(out.split('\n').slice(0, 5)).toEqual(['```', '[a](https://x.io)', '```', 'b[^wxlink1]', 'tail']);
    expect(out.endsWith('\n\n[^wxlink1]: https://y.io\n')).toBe(true);
  });

  it('handles nested parentheses and brackets in one link', () => {
    expect(linkFootnotePass('[a [b] c](https://ex.com/x_(y))')).toBe(
      'a [b] c[^wxlink1]\n\n[^wxlink1]: https://ex.com/x_(y)\n',
    );
  });

  it('rewrites a linked image as its image', () => {
    expect(linkFootnotePass('[![i](p.png)](https://ex.com)')).toBe('![i](p.png)[^wxlink1]\n\n[^wxlink1]: https://ex.com\n');
  });
});

describe('task and callout pass', () => {
  it.each([
    ['- [ ] a', '- ☐ a'],
    ['  - [x] b', '  - ☑ b'],
    ['- [X] c', '- ☑ c'],
    ['- a\n\t-  [ ]  d', '- a\n\t- ☐ d'],
    ['* [ ] a', '* [ ] a'],
    ['+ [x] a', '+ [x] a'],
    ['- [ ]', '- [ ]'],
    ['-[ ] a', '-[ ] a'],
    ['- [y] a', '- [y] a'],
    ['> [!TIP] 提示', '> <!--TIP:提示-->'],
    ['> [!tip]', '> <!--TIP:-->'],
    ['  >[!Tip]   a-b  ', '> <!--TIP:a&#45;b-->'],
    ['> > [!tip] inner', '> > [!tip] inner'],
    ['> [!note] n', '> [!note] n'],
  ])('%j → %j', (line, want) => {
    expect(taskCalloutPass(line)).toBe(want);
  });

  it('keeps fenced and indented code as it is', () => {
    expect(taskCalloutPass('\t- [ ] a\n    > [!tip]')).toBe('\t- [ ] a\n    > [!tip]');
  });

  it('keeps fenced lines as they are', () => {
    const src = '```\n- [ ] a\n> [!tip]\n```\n- [ ] b';
    expect(taskCalloutPass(src)).toBe('```\n- [ ] a\n> [!tip]\n```\n- ☐ b');
  });
});

describe('link syntax scanners', () => {
  it.each([
    ['(a)', 0, 2],
    ['(a(b)c)', 0, 6],
    ['(a(b)', 0, -1],
    ['(a\nb)', 0, -1],
  ])('findClosingParen(%j, %i) = %i', (text, open, want) => {
    expect(findClosingParen(text, open)).toBe(want);
  });

  it.each([
    ['  a.png  ', { dest: 'a.png', title: '' }],
    ['my photo.png "A title"', { dest: 'my photo.png', title: 'A title' }],
    ["a.png 't'", { dest: 'a.png', title: 't' }],
    ['"quoted"', { dest: '"quoted"', title: '' }],
    ['a "b" "c"', { dest: 'a "b"', title: 'c' }],
  ])('splitDestAndTitle(%j)', (text, want) => {
    expect(splitDestAndTitle(text)).toEqual(want);
  });
});
