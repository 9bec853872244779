import { describe, expect, it } from 'vitest';
import { builtinTheme, classicTheme, type Theme } from '../render';
import { cssValue, validateThemeFile } from './validate';

const file = (extra: Record<string, unknown> = {}) => ({ id: 'celadon', name: '青瓷', ...extra });

describe('validateThemeFile: files rejected whole', () => {
  it.each<[string, unknown]>([
    ['null', null],
    ['an array', [file()]],
    ['a string', '{"id":"x"}'],
    ['a number', 1],
    ['no id', { name: '青瓷' }],
    ['a numeric id', { id: 12, name: '青瓷' }],
    ['a built-in id', file({ id: 'classic' })],
    ['a built-in id with blanks', file({ id: ' dark ' })],
    ['an id beginning with a hyphen', file({ id: '-celadon' })],
    ['a 65-character id', file({ id: 'a'.repeat(65) })],
    ['an id with a dot', file({ id: 'a.b' })],
    ['no name', { id: 'celadon' }],
    ['a blank name', file({ name: '   ' })],
    ['a 25-character name', file({ name: '名'.repeat(25) })],
  ])('%s', (_, value) => {
    expect(validateThemeFile(value)).toBeNull();
  });
});

describe('validateThemeFile: ids and names accepted', () => {
  it.each<[string, Record<string, unknown>, string, string]>([
    ['trimmed id', file({ id: '  celadon ' }), 'celadon', '青瓷'],
    ['a capitalised built-in id (the test is case-sensitive)', file({ id: 'Classic' }), 'Classic', '青瓷'],
    ['a 64-character id', file({ id: 'a'.repeat(64) }), 'a'.repeat(64), '青瓷'],
    ['a 24-character name, trimmed', file({ name: ` ${'名'.repeat(24)} ` }), 'celadon', '名'.repeat(24)],
  ])('%s', (_, value, id, name) => {
    const theme = validateThemeFile(value)!;
    expect(theme.id).toBe(id);
    expect(theme.name).toBe(name);
  });
});

describe('validateThemeFile: members', () => {
  const classicOver = (t: Theme) => ({ ...classicTheme, id: t.id, name: t.name });

  it('a bare file is classic under the new id and name, a fresh, mutable copy', () => {
    const theme = validateThemeFile(file())!;
    expect(theme).toEqual(classicOver(theme));
    expect(Object.isFrozen(theme.body)).toBe(false);
    theme.body.color = '#000';
    expect(classicTheme.body.color).toBe('#2b2b2b');
  });

  it.each<[string, Record<string, unknown>, (t: Theme) => unknown, unknown]>([
    ['known base', { base: 'dark' }, (t) => t.heading.decor, builtinTheme('dark').heading.decor],
    ['unknown base means classic', { base: 'nope' }, (t) => t.accent, classicTheme.accent],
    ['base keeps the base description', { base: 'ink' }, (t) => t.description, builtinTheme('ink').description],
    ['long description cut to 60', { description: ` ${'x'.repeat(70)} ` }, (t) => t.description, 'x'.repeat(60)],
    ['blank description gives the base', { description: '  ' }, (t) => t.description, classicTheme.description],
    ['appearance', { appearance: 'dark' }, (t) => t.appearance, 'dark'],
    ['appearance is exact', { appearance: 'Dark' }, (t) => t.appearance, 'light'],
    ['codePaletteMode', { codePaletteMode: 'dark' }, (t) => t.codePaletteMode, 'dark'],
    ['top-level css', { accent: ' #123456 ' }, (t) => t.accent, '#123456'],
    ['number as css', { body: { fontSize: 16 } }, (t) => t.body.fontSize, '16'],
    ['241-character value dropped', { body: { font: 'a'.repeat(241) } }, (t) => t.body.font, classicTheme.body.font],
    ['"<" dropped', { body: { color: 'red<' } }, (t) => t.body.color, classicTheme.body.color],
    ['double quote dropped', { accent: 'a"b' }, (t) => t.accent, classicTheme.accent],
    ['control character dropped', { accent: 'red\u0001' }, (t) => t.accent, classicTheme.accent],
    ['NaN-like number dropped', { pMargin: Number.POSITIVE_INFINITY }, (t) => t.pMargin, classicTheme.pMargin],
    ['other members kept when one is laid over', { body: { color: '#333' } }, (t) => t.body.font, classicTheme.body.font],
    ['boolean member', { body: { indent: true } }, (t) => t.body.indent, true],
    ['"true" as a string is no boolean', { body: { indent: 'true' } }, (t) => t.body.indent, undefined],
    ['enum member', { heading: { decor: 'numbered' } }, (t) => t.heading.decor, 'numbered'],
    ['enum values are case-sensitive', { heading: { decor: 'Numbered' } }, (t) => t.heading.decor, 'none'],
    ['unknown member ignored', { heading: { shadow: '1px' } }, (t) => 'shadow' in t.heading, false],
    ['object field as array ignored', { body: ['#333'] }, (t) => t.body, classicTheme.body],
    ['hyphenated extra passes', { quote: { extra: { 'border-top': '1px solid red' } } }, (t) => t.quote.extra, { 'border-top': '1px solid red' }],
    ['camel-case extra dropped', { quote: { extra: { borderTop: '1px' } } }, (t) => t.quote.extra, undefined],
    [
      'extra laid over the base extra, in place',
      { base: 'minimal', codeBlock: { extra: { border: 'none', 'box-shadow': 'none' } } },
      (t) => t.codeBlock.extra,
      { border: 'none', 'box-shadow': 'none' },
    ],
    ['palette member laid over', { codePalette: { 'hljs-keyword': '#000' } }, (t) => t.codePalette['hljs-keyword'], '#000'],
    ['palette keeps the rest', { codePalette: { 'hljs-keyword': '#000' } }, (t) => t.codePalette['hljs-string'], '#b4552f'],
    ['palette key with a digit dropped', { codePalette: { hljs1: '#000' } }, (t) => 'hljs1' in t.codePalette, false],
  ])('%s', (_, members, pick, expected) => {
    expect(pick(validateThemeFile(file(members))!)).toEqual(expected);
  });

  it('a prototype key in a free map stays an own, harmless member', () => {
    const value = JSON.parse('{"id":"x1","name":"n","codePalette":{"__proto__":"#000"}}');
    const theme = validateThemeFile(value)!;
    expect(Object.getPrototypeOf(theme.codePalette)).toBe(Object.prototype);
    expect(theme.codePalette.__proto__).toBe('#000');
  });
});

describe('cssValue', () => {
  it.each<[unknown, string | null]>([
    [1.5, '1.5'],
    [16, '16'],
    [' 2px ', '2px'],
    ['', null],
    ['   ', null],
    ['a>b', null],
    [true, null],
    [null, null],
    [{}, null],
    [Number.NaN, null],
  ])('%j → %j', (value, expected) => {
    expect(cssValue(value)).toBe(expected);
  });
});
