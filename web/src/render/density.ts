import type { Theme } from './theme';

/** Multipliers of font sizes, line heights and margins (margins scale by font × margin). */
export interface DensityScale {
  font: number;
  line: number;
  margin: number;
}

export interface DensityPreset {
  id: string;
  name: string;
  scale: DensityScale;
}

export const densityPresets: readonly DensityPreset[] = Object.freeze([
  Object.freeze({ id: 'compact', name: '紧凑', scale: Object.freeze({ font: 0.92, line: 0.94, margin: 0.78 }) }),
  Object.freeze({ id: 'standard', name: '标准', scale: Object.freeze({ font: 1, line: 1, margin: 1 }) }),
  Object.freeze({ id: 'roomy', name: '宽松', scale: Object.freeze({ font: 1.08, line: 1.06, margin: 1.22 }) }),
]);

const standardPreset = densityPresets[1];

function presetOf(id: string | null | undefined): DensityPreset {
  for (const p of densityPresets) if (p.id === id) return p;
  return standardPreset;
}

/** The scale of the preset with this id; the standard scale for an unknown or missing id. */
export function densityScale(id?: string | null): DensityScale {
  return presetOf(id).scale;
}

/** The display name of a density id; "标准" when the id is unknown. */
export function densityName(id?: string | null): string {
  return presetOf(id).name;
}

// A number standing immediately before "px".
const PX_NUMBER = /(-?\d+(?:\.\d+)?)px/g;

/** Two decimals, halves away from zero, decided on the exact double (toFixed works on it exactly). */
function round2(x: number): string {
  let s = x.toFixed(2);
  if (s.indexOf('.') >= 0) s = s.replace(/0+$/, '').replace(/\.$/, '');
  return s === '-0' ? '0' : s;
}

/** Every pixel number in `value` multiplied by `factor`; all other text kept. */
export function scalePixels(value: string, factor: number): string {
  return value.replace(PX_NUMBER, (_m, num: string) => round2(Number(num) * factor) + 'px');
}

const LEADING_NUMBER = /^\s*(-?(?:\d+(?:\.\d*)?|\.\d+))/;

/** The leading number of a line height times `factor`, as the shortest round-trip decimal. */
export function scaleLineHeight(value: string, factor: number): string {
  const m = LEADING_NUMBER.exec(value);
  if (!m) return value;
  // A unit after the number (only custom themes could carry one) is kept rather than dropped.
  return String(Number(m[1]) * factor) + value.slice(m[0].length);
}

/** A new theme with sizes, line heights and margins scaled; the input is left unchanged. */
export function applyDensity(theme: Theme, scale: DensityScale): Theme {
  const f = scale.font;
  const l = scale.line;
  const m = scale.font * scale.margin;
  const px = scalePixels;
  const hs = theme.headingSizes;
  return {
    ...theme,
    body: { ...theme.body, fontSize: px(theme.body.fontSize, f), lineHeight: scaleLineHeight(theme.body.lineHeight, l) },
    heading: {
      ...theme.heading,
      lineHeight: scaleLineHeight(theme.heading.lineHeight, l),
      marginTop: px(theme.heading.marginTop, m),
      marginBottom: px(theme.heading.marginBottom, m),
    },
    headingSizes: {
      ...hs,
      h1: px(hs.h1, f),
      h2: px(hs.h2, f),
      h3: px(hs.h3, f),
      h4: px(hs.h4, f),
      h5: px(hs.h5, f),
      h6: px(hs.h6, f),
    },
    pMargin: px(theme.pMargin, m),
    list: { ...theme.list },
    quote: { ...theme.quote, margin: px(theme.quote.margin, m) },
    callout: { ...theme.callout, margin: px(theme.callout.margin, m) },
    code: { ...theme.code },
    codeBlock: { ...theme.codeBlock },
    link: { ...theme.link },
    listItemMargin: px(theme.listItemMargin, m),
    table: { ...theme.table, fontSize: px(theme.table.fontSize, f) },
    hr: { ...theme.hr, margin: px(theme.hr.margin, m) },
    img: { ...theme.img, margin: px(theme.img.margin, m) },
    mark: { ...theme.mark },
    footnote: { ...theme.footnote, textSize: px(theme.footnote.textSize, f) },
    codePalette: { ...theme.codePalette },
  };
}
