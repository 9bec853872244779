import markdownIt from 'markdown-it';
import footnote from 'markdown-it-footnote';
import { describe, expect, it } from 'vitest';
import { footnoteTail } from './footnoteTail';
import { linkFootnotePass } from './passes';

const withPluginTail = markdownIt({ html: true }).use(footnote);
const withOurTail = markdownIt({ html: true }).use(footnote);
withOurTail.core.ruler.at('footnote_tail', footnoteTail);

function linkHeavy(sections: number): string {
  const lines: string[] = [];
  for (let s = 0; s < sections; s++) {
    lines.push(
      '## ' + s,
      '',
      'See [a](https://ex.com/' + s + ') and [b](https://ex.com/' + (s % 7) + ') and a note[^n' + s + '].',
      '',
      '[^n' + s + ']: Note ' + s + ' pointing at [^n' + ((s + 1) % sections) + '].',
      '',
    );
  }
  return linkFootnotePass(lines.join('\n'));
}

const CASES: Array<[string, string]> = [
  ['no footnote', 'plain text'],
  ['one reference, one definition', 'a[^1]\n\n[^1]: one'],
  ['a reference used three times', 'a[^1] b[^1] c[^1]\n\n[^1]: one'],
  ['inline footnotes beside labelled ones', 'a^[inline *one*] b[^x] c^[two]\n\n[^x]: labelled'],
  ['a definition of several paragraphs', 'a[^long]\n\n[^long]: first\n\n    second\n\n    - a list\n'],
  ['a definition that ends in a list', 'a[^l]\n\n[^l]: - one\n    - two\n'],
  ['a definition nobody references', 'a[^1]\n\n[^1]: one\n\n[^2]: unused'],
  ['a label defined twice', 'a[^d]\n\n[^d]: first\n\n[^d]: second'],
  ['a definition inside a definition', 'a[^o] b[^i]\n\n[^o]: outer\n    [^i]: inner\n'],
  ['definitions inside a quote', '> a[^q]\n>\n> [^q]: quoted'],
  ['references inside definitions', 'a[^1]\n\n[^1]: see[^2]\n\n[^2]: and[^1]'],
  ['a footnote-heavy article with link footnotes', linkHeavy(120)],
];

describe('footnote tail', () => {
  it.each(CASES)('%s: renders exactly as the plug-in tail does', (_name, md) => {
    expect(withOurTail.render(md, {})).toBe(withPluginTail.render(md, {}));
  });
});
