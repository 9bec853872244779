import { describe, expect, it } from 'vitest';
import { draftPathSegments } from './draftPath';
import { extractOutline } from './outline';
import { countCharacters, countNonSpace, countState, readingMinutes } from './stats';

describe('character counter and reading time', () => {
  it('counts non-blank UTF-16 code units, marks included', () => {
    expect(countCharacters('# 标题\n\n**粗体** text\t\u3000x')).toBe(14);
    expect(countCharacters('😀')).toBe(2);
    expect(countCharacters(' \n\t ')).toBe(0);
  });

  it('takes as white space exactly what \\s matches, over every UTF-16 code unit', () => {
    const wrong: string[] = [];
    for (let c = 0; c < 0x10000; c++) {
      const unit = String.fromCharCode(c);
      if (countNonSpace(`a${unit}b`) !== (/\s/.test(unit) ? 2 : 3)) wrong.push(`U+${c.toString(16)}`);
    }
    expect(wrong).toEqual([]);
  });

  it.each([
    [0, 'normal', 1],
    [17_999, 'normal', 45],
    [18_000, 'warn', 45],
    [19_999, 'warn', 50],
    [20_000, 'over', 50],
    [199, 'normal', 1],
    [600, 'normal', 2],
  ] as const)('%i characters: %s, %i min', (n, state, minutes) => {
    expect(countState(n)).toBe(state);
    expect(readingMinutes(n)).toBe(minutes);
  });
});

describe('extractOutline', () => {
  it('takes headings of levels 1 to 4 in line order, fenced code included', () => {
    const text = [
      '# Title  ',
      'para',
      '##   Two',
      '#### Four',
      '##### Five',
      '#NoBlank',
      '```',
      '### In code',
      '```',
      '  # Indented',
      '#\tTabbed',
    ].join('\n');
    expect(extractOutline(text)).toEqual([
      { level: 1, text: 'Title', line: 0 },
      { level: 2, text: 'Two', line: 2 },
      { level: 4, text: 'Four', line: 3 },
      { level: 3, text: 'In code', line: 7 },
      { level: 1, text: 'Tabbed', line: 10 },
    ]);
  });

  it('counts lines the way the editor does with CRLF and lone CR', () => {
    expect(extractOutline('a\r\n# B\rc\n## D').map((i) => i.line)).toEqual([1, 3]);
    expect(extractOutline('')).toEqual([]);
  });
});

describe('draftPathSegments', () => {
  it.each([
    ['notes/2024/post.md', ['notes', '2024', 'post']],
    ['Draft.MARKDOWN', ['Draft']],
    ['a//b.txt/', ['a', 'b']],
    ['x.md.bak', ['x.md.bak']],
    ['', []],
  ])('%s', (id, segs) => {
    expect(draftPathSegments(id)).toEqual(segs);
  });
});
