import { describe, expect, it } from 'vitest';
import { renderArticle } from './renderArticle';
import { builtinTheme, builtinThemes } from './themes';
import { articleTitle, stripArticleTitle } from './title';

describe('articleTitle', () => {
  it.each([
    ['<p>no heading</p>', ''],
    ['<h1>A &amp;lt; B</h1>', 'A &lt; B'],
    ['<h1 data-line="0" style="x">  Hi <em>there</em> </h1><h1>second</h1>', 'Hi there'],
    ['<H1>Upper</H1>', 'Upper'],
    ['<h2>not</h2><h1>&quot;q&quot; &#39;s&#39; &gt;</h1>', '"q" \'s\' >'],
    ['<h10>x</h10>', ''],
  ])('%j → %j', (html, want) => {
    expect(articleTitle(html)).toBe(want);
  });

  it('reads the heading’s own text under every theme’s decoration', () => {
    for (const theme of builtinThemes) {
      expect(articleTitle(renderArticle('# Hello & "1 < 2"\n\ntext', theme).body), theme.id).toBe('Hello & "1 < 2"');
    }
  });
});

describe('stripArticleTitle', () => {
  it('leaves HTML without an h1 unchanged', () => {
    expect(stripArticleTitle('<h2>a</h2><p>b</p>')).toBe('<h2>a</h2><p>b</p>');
  });

  it('removes the first h1 through its own closing tag, even when decorated', () => {
    for (const id of ['dark', 'ink', 'classic', 'night-sakura']) {
      const body = renderArticle('# Hello\n\nbody\n\n# Again', builtinTheme(id)).body;
      const stripped = stripArticleTitle(body);
      expect(stripped, id).not.toContain('Hello');
      expect(stripped, id).not.toMatch(/^\s*<\/(h1|span)>/);
      expect(stripped, id).toContain('body');
      expect(stripped, id).toContain('Again');
    }
  });
});
