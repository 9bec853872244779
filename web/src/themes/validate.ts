// A theme file (one JSON object written by the user or the agent) made into a complete Theme over
// a built-in base. Every member that breaks its rule is dropped, so the base's value stays; only a
// bad id or name rejects the whole file. Values end up in double-quoted style attributes unescaped,
// so cssValue is the one gate that keeps "<", ">" and quotes out.
import { type Appearance, builtinTheme, builtinThemes, type CssMap, type Theme } from '../render';

type Json = Record<string, unknown>;

const ID_RE = /^[a-z0-9][a-z0-9_-]{0,63}$/i;
const NAME_MAX = 24;
const DESCRIPTION_MAX = 60;
const CSS_MAX = 240;
const EXTRA_KEY_RE = /^[a-z-]{2,40}$/;
const PALETTE_KEY_RE = /^[a-zA-Z_.-]{2,40}$/;
// eslint-disable-next-line no-control-regex
const UNSAFE_CSS_RE = /[<>"\u0000-\u001f]/;

const builtinIds = new Set(builtinThemes.map((t) => t.id));

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A CSS value from a theme file: a finite number as its shortest text, or a safe, trimmed string. */
export function cssValue(value: unknown): string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : null;
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (text.length < 1 || text.length > CSS_MAX || UNSAFE_CSS_RE.test(text)) return null;
  return text;
}

type Rule = 'css' | 'bool' | readonly string[];

function lightOrDark(value: unknown): Appearance | null {
  return value === 'light' || value === 'dark' ? value : null;
}

/** The members each object field may carry, in the order the fields are validated. */
const objectFields: ReadonlyArray<[field: string, members: Record<string, Rule>, hasExtra: boolean]> = [
  ['body', { font: 'css', fontSize: 'css', lineHeight: 'css', color: 'css', bg: 'css', indent: 'bool', align: ['left', 'justify'] }, false],
  [
    'heading',
    {
      font: 'css',
      fontWeight: 'css',
      color: 'css',
      lineHeight: 'css',
      letterSpacing: 'css',
      marginTop: 'css',
      marginBottom: 'css',
      markerGlyph: 'css',
      decor: ['none', 'underline', 'band', 'accent-bar', 'rule', 'left-bar', 'boxed', 'marker', 'numbered', 'center-rule'],
      align: ['left', 'center'],
    },
    false,
  ],
  ['headingSizes', { h1: 'css', h2: 'css', h3: 'css', h4: 'css', h5: 'css', h6: 'css' }, false],
  [
    'quote',
    {
      background: 'css',
      color: 'css',
      borderLeft: 'css',
      borderRadius: 'css',
      padding: 'css',
      margin: 'css',
      fontStyle: 'css',
      markGlyph: 'css',
      bigMark: 'bool',
      style: ['bar', 'card', 'bracket', 'pull'],
    },
    true,
  ],
  [
    'callout',
    { background: 'css', color: 'css', borderLeft: 'css', borderRadius: 'css', padding: 'css', margin: 'css', badgeColor: 'css' },
    true,
  ],
  ['code', { background: 'css', color: 'css', borderRadius: 'css', padding: 'css', fontSize: 'css' }, true],
  [
    'codeBlock',
    {
      background: 'css',
      color: 'css',
      borderRadius: 'css',
      padding: 'css',
      fontSize: 'css',
      lineHeight: 'css',
      chrome: ['none', 'dots', 'lang'],
    },
    true,
  ],
  ['link', { color: 'css', textDecoration: 'css' }, false],
  ['list', { bullet: 'css', bulletColor: 'css', ordered: ['plain', 'accent', 'pill'] }, false],
  [
    'table',
    {
      borderColor: 'css',
      headBg: 'css',
      headColor: 'css',
      fontSize: 'css',
      cellPadding: 'css',
      stripeBg: 'css',
      style: ['grid', 'minimal', 'striped'],
    },
    false,
  ],
  ['hr', { color: 'css', margin: 'css', glyph: 'css', width: 'css', style: ['line', 'dashed', 'dotted', 'double', 'glyph'] }, false],
  ['img', { borderRadius: 'css', margin: 'css', frame: 'css', caption: 'bool' }, false],
  ['mark', { background: 'css', color: 'css', borderRadius: 'css', padding: 'css' }, false],
  ['footnote', { refColor: 'css', blockBorder: 'css', textColor: 'css', numColor: 'css', textSize: 'css' }, false],
];

const topLevelCss = [
  'mono',
  'accent',
  'accentSoft',
  'pMargin',
  'listPaddingLeft',
  'listItemMargin',
  'strongColor',
  'delColor',
] as const;

function passes(rule: Rule, value: unknown): unknown {
  if (rule === 'css') return cssValue(value);
  if (rule === 'bool') return typeof value === 'boolean' ? value : null;
  return typeof value === 'string' && rule.includes(value) ? value : null;
}

// Own keys only, also for a key such as "__proto__" that plain assignment would not store.
function put(target: Record<string, unknown>, key: string, value: unknown) {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
}

/** The members of a free map (extra, codePalette) whose key and CSS value pass. */
function passingMap(value: unknown, keyRe: RegExp): CssMap {
  const out: CssMap = {};
  if (!isObject(value)) return out;
  for (const key of Object.keys(value)) {
    const css = keyRe.test(key) ? cssValue(value[key]) : null;
    if (css !== null) put(out, key, css);
  }
  return out;
}

function overlay(base: CssMap | undefined, over: CssMap): CssMap {
  const out: CssMap = {};
  for (const [k, v] of Object.entries(base ?? {})) put(out, k, v);
  for (const [k, v] of Object.entries(over)) put(out, k, v);
  return out;
}

/** A theme file's JSON value as a complete Theme, or null when the file is not a usable theme. */
export function validateThemeFile(value: unknown): Theme | null {
  if (!isObject(value)) return null;
  const id = typeof value.id === 'string' ? value.id.trim() : '';
  const name = typeof value.name === 'string' ? value.name.trim() : '';
  if (!ID_RE.test(id) || builtinIds.has(id)) return null;
  if (name.length < 1 || name.length > NAME_MAX) return null;

  const base = builtinTheme(typeof value.base === 'string' ? value.base : undefined);
  // Built-ins are frozen; the copy is the theme's own.
  const theme = structuredClone(base) as Theme;
  const out = theme as unknown as Record<string, unknown>;
  theme.id = id;
  theme.name = name;

  if (typeof value.description === 'string' && value.description.trim() !== '') {
    theme.description = value.description.trim().slice(0, DESCRIPTION_MAX);
  }
  theme.appearance = lightOrDark(value.appearance) ?? theme.appearance;
  theme.codePaletteMode = lightOrDark(value.codePaletteMode) ?? theme.codePaletteMode;

  for (const key of topLevelCss) {
    const css = cssValue(value[key]);
    if (css !== null) out[key] = css;
  }

  for (const [field, members, hasExtra] of objectFields) {
    const given = value[field];
    if (!isObject(given)) continue;
    const passed: Record<string, unknown> = {};
    let any = false;
    for (const member of Object.keys(members)) {
      if (!Object.prototype.hasOwnProperty.call(given, member)) continue;
      const ok = passes(members[member], given[member]);
      if (ok !== null) {
        passed[member] = ok;
        any = true;
      }
    }
    const extras = hasExtra ? passingMap(given.extra, EXTRA_KEY_RE) : {};
    const anyExtra = Object.keys(extras).length > 0;
    if (!any && !anyExtra) continue;
    const target = { ...(out[field] as Record<string, unknown>), ...passed };
    if (anyExtra) target.extra = overlay(target.extra as CssMap | undefined, extras);
    out[field] = target;
  }

  const palette = passingMap(value.codePalette, PALETTE_KEY_RE);
  if (Object.keys(palette).length > 0) theme.codePalette = overlay(theme.codePalette, palette);

  return theme;
}
