import { describe, expect, it } from 'vitest';
import { builtinTheme, renderArticle } from '../render';
import { rewriteListItems } from './listItems';
import { plainTextOf } from './plainText';
import { stripRenderMarks } from './renderMarks';

function parse(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
}

describe('stripRenderMarks', () => {
  it.each([
    ['digits value', '<p data-line="12" style="x">a</p>', '<p style="x">a</p>'],
    ['several marks', '<h2 data-line="0">a</h2><p data-line="3">b</p>', '<h2>a</h2><p>b</p>'],
    ['value with a letter is kept', '<p data-line="1a">a</p>', '<p data-line="1a">a</p>'],
    ['empty value is kept', '<p data-line="">a</p>', '<p data-line="">a</p>'],
    ['single quotes are kept', "<p data-line='3'>a</p>", "<p data-line='3'>a</p>"],
    ['tip before a blank', '<blockquote data-tip data-line="4" style="x">', '<blockquote style="x">'],
    ['tip before ">"', '<blockquote data-tip>q</blockquote>', '<blockquote>q</blockquote>'],
    ['tip with a value is kept', '<div data-tip="x">', '<div data-tip="x">'],
    ['tip as a serialiser writes it', '<blockquote data-tip="" style="x">', '<blockquote style="x">'],
    ['longer attribute name is kept', '<div data-tips>', '<div data-tips>'],
    ['mark needs a blank before it', '<p xdata-line="1">', '<p xdata-line="1">'],
    ['newline counts as a blank', '<p\ndata-line="1">', '<p>'],
    ['escaped draft text is not a mark', 'say data-line=&quot;5&quot; here', 'say data-line=&quot;5&quot; here'],
  ])('%s', (_name, input, expected) => {
    expect(stripRenderMarks(input)).toBe(expected);
  });

  it('leaves rendered articles without either mark', () => {
    const { html } = renderArticle('# T\n\npara\n\n> [!TIP]\n> tip\n\n```js\nx\n```\n\n- a\n- b\n', builtinTheme('classic'));
    expect(html).toContain('data-line');
    expect(html).toContain('data-tip');
    expect(stripRenderMarks(html)).not.toMatch(/data-line|data-tip/);
    // The same after a parse and re-serialisation, as the article comes out of image inlining.
    const reparsed = new DOMParser().parseFromString(html, 'text/html').body.innerHTML;
    expect(stripRenderMarks(reparsed)).not.toMatch(/data-line|data-tip/);
  });
});

// A list item whose marker the renderer draws itself, as the classic theme writes it.
const marker = (c: string) => `<span style="display:inline-block;width:1.4em;text-indent:0;color:#c00">${c}</span>`;
const inlineP = (t: string) => `<p style="margin:0;display:inline">${t}</p>`;

describe('rewriteListItems', () => {
  it.each<[string, string, string]>([
    [
      'tight item with a drawn marker',
      `<ul style="padding-left:1em;list-style:none"><li style="margin:4px;text-indent:-1.4em">${marker('•')}${inlineP('one <b>two</b>')}</li></ul>`,
      '<ul style="padding-left: 1em;"><li style="margin: 4px;"><section>one <b>two</b></section></li></ul>',
    ],
    [
      'item with only a marker and blanks is left as it is',
      `<ul style="list-style:none"><li style="text-indent:-1.4em">${marker('•')}  </li></ul>`,
      `<ul style="list-style:none"><li style="text-indent:-1.4em">${marker('•')}  </li></ul>`,
    ],
    [
      'tight item of a theme without drawn markers',
      '<ol style="padding-left:2em"><li style="margin:4px">alpha <i>b</i></li></ol>',
      '<ol style="padding-left:2em"><li style="margin: 4px;"><section>alpha <i>b</i></section></li></ol>',
    ],
    [
      'loose item whose first child is a block paragraph',
      '<ul><li><p style="margin:0">text</p></li></ul>',
      '<ul><li><p style="margin:0">text</p></li></ul>',
    ],
    [
      'item starting with a nested list',
      '<ul><li><ul><li>x</li></ul></li></ul>',
      '<ul><li><ul><li><section>x</section></li></ul></li></ul>',
    ],
    [
      'inline run ends at the first block; nested items get their own section',
      '<ul><li>a<br>b<ul><li>c</li></ul>tail</li></ul>',
      '<ul><li><section>a<br>b</section><ul><li><section>c</section></li></ul>tail</li></ul>',
    ],
    ['empty item', '<ul><li></li></ul>', '<ul><li></li></ul>'],
    ['no lists', '<p>plain</p>', '<p>plain</p>'],
  ])('%s', (_name, input, expected) => {
    expect(rewriteListItems(input)).toBe(expected);
  });

  it('rewrites rendered lists of a theme with drawn markers', () => {
    const { html } = renderArticle('- one\n- two\n\n1. first\n2. second\n', builtinTheme('classic'));
    const root = parse(rewriteListItems(html));
    const items = Array.from(root.querySelectorAll('li'));
    expect(items.map((li) => li.querySelector(':scope > section')?.textContent)).toEqual(['one', 'two', 'first', 'second']);
    for (const li of items) {
      expect(li.style.textIndent).toBe('');
      expect(li.querySelector('span[style*="inline-block"]')).toBeNull();
    }
    for (const list of Array.from(root.querySelectorAll('ul,ol')) as HTMLElement[]) {
      expect(list.getAttribute('style')).not.toContain('list-style');
    }
  });

  it('keeps the list style of a theme that draws no ordered markers', () => {
    const { html } = renderArticle('1. first\n2. second\n', builtinTheme('minimal'));
    const root = parse(rewriteListItems(html));
    expect(root.querySelectorAll('li > section')).toHaveLength(2);
    expect((root.querySelector('ol') as HTMLElement).getAttribute('style')).toBe(
      (parse(html).querySelector('ol') as HTMLElement).getAttribute('style'),
    );
  });
});

describe('plainTextOf', () => {
  it.each([
    ['paragraphs in a row stand on consecutive lines', '<p>a</p><p>b</p>', 'a\nb'],
    ['an empty div adds one blank line', '<p>a</p><div></div><p>b</p>', 'a\n\nb'],
    ['further empty elements add none', '<p>a</p><div></div><div></div><section></section><p>b</p>', 'a\n\nb'],
    ['line breaks', '<p>a<br>b<br/>c</p>', 'a\nb\nc'],
    ['blanks and tabs before a line end go', '<p>a \t</p><p>b  <br>c</p>', 'a\nb\nc'],
    ['list items and headings', '<h2>T</h2><ul><li>x</li><li>y</li></ul>', 'T\nx\ny'],
    ['table rows', '<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>', 'ab\nc'],
    ['code block lines', '<pre><code>l1\nl2</code></pre><p>after</p>', 'l1\nl2\n\nafter'],
    ['inline elements do not break lines', '<p>a <b>b</b> <a href="#">c</a></p>', 'a b c'],
    ['entities are decoded', '<p>&lt;tag&gt; &amp; &nbsp;x</p>', '<tag> & \u00a0x'],
    ['outer blanks are trimmed', '\n  <p>  a</p>\n\n', 'a'],
  ])('%s', (_name, input, expected) => {
    expect(plainTextOf(input)).toBe(expected);
  });
});
