import { describe, expect, it } from 'vitest';
import { applyDensity, densityName, densityPresets, densityScale } from './density';
import { styleString } from './style';
import type { Theme } from './theme';
import {
  builtinTheme,
  builtinThemes,
  classicTheme,
  darkCodePalette,
  darkThemes,
  lightCodePalette,
  lightThemes,
  monoStack,
} from './themes';

/** Every text value of a record, with its dotted path. */
function leaves(value: unknown, path = ''): Array<[string, unknown]> {
  if (value && typeof value === 'object') {
    return Object.entries(value).flatMap(([k, v]) => leaves(v, path ? path + '.' + k : k));
  }
  return [[path, value]];
}

describe('built-in themes', () => {
  it('lists twelve themes, eight light then four dark, in the picker order', () => {
    expect(builtinThemes.map((t) => t.id)).toEqual([
      'classic',
      'minimal',
      'editorial',
      'ink',
      'cream',
      'sakura',
      'typewriter',
      'indigo',
      'dark',
      'midnight',
      'graphite',
      'night-sakura',
    ]);
    expect(lightThemes.map((t) => t.id)).toEqual(builtinThemes.slice(0, 8).map((t) => t.id));
    expect(darkThemes.map((t) => t.id)).toEqual(['dark', 'midnight', 'graphite', 'night-sakura']);
  });

  it.each([
    ['dark', 'dark'],
    ['night-sakura', 'night-sakura'],
    ['Dark', 'classic'],
    ['nope', 'classic'],
    ['', 'classic'],
    [undefined, 'classic'],
  ])('builtinTheme(%j) is %s', (id, want) => {
    expect(builtinTheme(id).id).toBe(want);
  });

  it('shares the values every built-in has in common', () => {
    for (const t of builtinThemes) {
      expect(t.mono).toBe(monoStack);
      expect(t.link.textDecoration).toBe('underline');
      expect(t.footnote.textSize).toBe('12px');
      expect(t.codePalette).toEqual(t.codePaletteMode === 'dark' ? darkCodePalette : lightCodePalette);
      expect(t.codePaletteMode).toBe(t.appearance);
      expect(t.heading.align).toBeUndefined();
      expect(t.quote.bigMark).toBeUndefined();
      expect(t.table.stripeBg).toBeUndefined();
    }
  });

  it('holds no value that could break out of a double-quoted attribute', () => {
    for (const t of builtinThemes) {
      for (const [path, v] of leaves(t)) {
        if (typeof v === 'string') expect(v, t.id + '.' + path).not.toMatch(/[<>"]/);
      }
    }
  });

  it('writes the classic theme out in the record key order', () => {
    expect(Object.keys(classicTheme)).toEqual([
      'id',
      'name',
      'description',
      'appearance',
      'mono',
      'body',
      'accent',
      'heading',
      'headingSizes',
      'pMargin',
      'list',
      'quote',
      'callout',
      'code',
      'codeBlock',
      'link',
      'listPaddingLeft',
      'listItemMargin',
      'table',
      'hr',
      'img',
      'strongColor',
      'delColor',
      'mark',
      'footnote',
      'codePalette',
      'codePaletteMode',
    ]);
    expect(classicTheme.heading.decor).toBe('none');
    expect(classicTheme.quote.style).toBeUndefined();
  });

  // A sample of each theme's distinctive choices, from the theme tables.
  it.each<[string, (t: Theme) => unknown, unknown]>([
    ['minimal', (t) => [t.list.bullet, t.list.bulletColor, t.hr.width, t.table.style], ['—', '#a8a49c', '15%', 'minimal']],
    [
      'editorial',
      (t) => [t.heading.decor, t.quote.style, t.quote.fontStyle, t.hr.glyph, t.body.align],
      ['numbered', 'pull', 'italic', '❋', 'justify'],
    ],
    [
      'editorial',
      (t) => t.quote.extra,
      { 'font-family': "Georgia, 'Songti SC', serif", 'font-size': '18px', 'line-height': '1.8' },
    ],
    [
      'ink',
      (t) => [t.body.fontSize, t.body.indent, t.quote.markGlyph, t.hr.style, t.img.caption],
      ['16.5px', true, '「」', 'dotted', true],
    ],
    [
      'cream',
      (t) => [t.body.bg, t.list.ordered, t.codeBlock.chrome, t.img.frame, t.footnote.numColor],
      ['#fbf3e4', 'pill', 'lang', '3px solid #f0e6d2', '#c97a08'],
    ],
    ['sakura', (t) => [t.heading.markerGlyph, t.quote.borderLeft, t.callout.badgeColor], ['❁', 'none', '#c14a76']],
    [
      'typewriter',
      (t) => [t.body.font, t.heading.markerGlyph, t.codeBlock.extra],
      [monoStack, '#', { border: '1px dashed #c9b795' }],
    ],
    ['indigo', (t) => [t.heading.decor, t.table.style, t.callout.badgeColor], ['left-bar', 'striped', '#2f58ad']],
    [
      'dark',
      (t) => [t.codeBlock.chrome, t.heading.markerGlyph, t.code.extra],
      ['dots', '$', { border: '1px solid rgba(74,222,128,.22)', 'text-shadow': '0 0 8px rgba(74,222,128,.35)' }],
    ],
    [
      'midnight',
      (t) => [t.quote.style, t.quote.fontStyle, t.hr.glyph, t.table.headBg],
      ['pull', undefined, '◈', 'rgba(255,255,255,.06)'],
    ],
    ['graphite', (t) => [t.heading.decor, t.hr.style, t.callout.badgeColor], ['rule', 'double', '#f0bc6e']],
    ['night-sakura', (t) => [t.quote.markGlyph, t.hr.glyph, t.pMargin, t.quote.margin], ['『』', '✦', '18px', '24px 0']],
  ])('%s carries its table values', (id, pick, want) => {
    expect(pick(builtinTheme(id))).toEqual(want);
  });

  it('cannot be changed in place by a caller', () => {
    expect(() => {
      (builtinTheme('dark').body as { color: string }).color = 'red';
    }).toThrow();
    expect(builtinTheme('dark').body.color).toBe('#c9d4c3');
  });
});

describe('densities', () => {
  it('has the three presets with their names and multipliers', () => {
    expect(densityPresets.map((p) => [p.id, p.name])).toEqual([
      ['compact', '紧凑'],
      ['standard', '标准'],
      ['roomy', '宽松'],
    ]);
    expect(densityScale('roomy')).toEqual({ font: 1.08, line: 1.06, margin: 1.22 });
    expect(densityScale('')).toEqual({ font: 1, line: 1, margin: 1 });
    expect(densityScale('huge')).toEqual({ font: 1, line: 1, margin: 1 });
    expect(densityName('compact')).toBe('紧凑');
    expect(densityName('huge')).toBe('标准');
  });

  it('scales the classic theme at compact', () => {
    const t = applyDensity(classicTheme, densityScale('compact'));
    expect({
      bodySize: t.body.fontSize,
      bodyLine: t.body.lineHeight,
      pMargin: t.pMargin,
      marginTop: t.heading.marginTop,
      marginBottom: t.heading.marginBottom,
      h1: t.headingSizes.h1,
      headingLine: t.heading.lineHeight,
      quote: t.quote.margin,
      img: t.img.margin,
      item: t.listItemMargin,
      table: t.table.fontSize,
      footnote: t.footnote.textSize,
      codeBlock: t.codeBlock.fontSize,
    }).toEqual({
      bodySize: '14.72px',
      bodyLine: '1.645',
      pMargin: '11.48px',
      marginTop: '20.09px',
      marginBottom: '8.61px',
      h1: '25.76px',
      headingLine: '1.3159999999999998',
      quote: '14.35px 0',
      img: '11.48px auto',
      item: '4.31px 0',
      table: '13.8px',
      footnote: '11.04px',
      codeBlock: '14px',
    });
  });

  it('scales the classic theme at roomy', () => {
    const t = applyDensity(classicTheme, densityScale('roomy'));
    expect([t.body.fontSize, t.body.lineHeight, t.pMargin, t.heading.marginTop, t.headingSizes.h1, t.table.fontSize]).toEqual([
      '17.28px',
      '1.855',
      '21.08px',
      '36.89px',
      '30.24px',
      '16.2px',
    ]);
  });

  it('writes line heights as the shortest round-trip decimal, without rounding', () => {
    expect(applyDensity(builtinTheme('dark'), densityScale('compact')).body.lineHeight).toBe('1.7389999999999999');
    expect(applyDensity(builtinTheme('minimal'), densityScale('roomy')).body.lineHeight).toBe('1.9080000000000001');
    expect(applyDensity(builtinTheme('ink'), densityScale('compact')).body.fontSize).toBe('15.18px');
  });

  it('leaves every value of every built-in unchanged at standard, and never changes its input', () => {
    for (const t of builtinThemes) {
      const before = JSON.stringify(t);
      expect(applyDensity(t, densityScale('standard'))).toEqual(t);
      applyDensity(t, densityScale('compact'));
      expect(JSON.stringify(t)).toBe(before);
    }
  });

  it('scales only pixel numbers and only the scaled fields', () => {
    const base: Theme = {
      ...classicTheme,
      pMargin: '0 auto',
      hr: { ...classicTheme.hr, margin: '16.50px 0' },
      img: { ...classicTheme.img, margin: '1em auto' },
    };
    const compact = applyDensity(base, densityScale('compact'));
    expect(compact.pMargin).toBe('0 auto');
    expect(compact.img.margin).toBe('1em auto');
    expect(compact.quote.borderRadius).toBe('0 6px 6px 0');
    expect(compact.listPaddingLeft).toBe('26px');
    expect(compact.table.cellPadding).toBe('8px 12px');
    expect(compact.heading.letterSpacing).toBe('0.5px');
    expect(applyDensity(base, densityScale('standard')).hr.margin).toBe('16.5px 0');
  });
});

describe('styleString', () => {
  it.each([
    [{}, ''],
    [{ color: '#fff', margin: '0' }, 'color:#fff;margin:0'],
    [{ 'font-family': "Georgia, 'Songti SC', serif" }, "font-family:Georgia, 'Songti SC', serif"],
  ])('%j → %j', (style, want) => {
    expect(styleString(style)).toBe(want);
  });

  it('keeps a replaced property in its first position', () => {
    const s: Record<string, string> = { border: 'none', color: 'red' };
    s.border = '1px solid';
    s.width = '1px';
    expect(styleString(s)).toBe('border:1px solid;color:red;width:1px');
  });
});
