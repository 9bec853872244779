// The theme record: every value is CSS text that the renderer writes into inline style attributes
// (the target editor keeps inline styles only). Values never contain "<", ">" or a double quote,
// because they are written into double-quoted attributes unescaped.

/** CSS property (hyphenated) → value, in declaration order. */
export type CssMap = Record<string, string>;

export type Appearance = 'light' | 'dark';
export type HeadingDecor =
  'none' | 'underline' | 'band' | 'accent-bar' | 'rule' | 'left-bar' | 'boxed' | 'marker' | 'numbered' | 'center-rule';
export type QuoteStyle = 'bar' | 'card' | 'bracket' | 'pull';
export type OrderedMarker = 'plain' | 'accent' | 'pill';
export type CodeChrome = 'none' | 'dots' | 'lang';
export type TableStyle = 'grid' | 'minimal' | 'striped';
export type RuleStyle = 'line' | 'dashed' | 'dotted' | 'double' | 'glyph';

export interface ThemeBody {
  font: string;
  fontSize: string;
  lineHeight: string;
  color: string;
  bg?: string;
  align?: 'left' | 'justify';
  indent?: boolean;
}

export interface ThemeHeading {
  font: string;
  fontWeight: string;
  color: string;
  lineHeight: string;
  letterSpacing: string;
  marginTop: string;
  marginBottom: string;
  decor?: HeadingDecor;
  markerGlyph?: string;
  align?: 'left' | 'center';
}

export interface ThemeHeadingSizes {
  h1: string;
  h2: string;
  h3: string;
  h4: string;
  h5: string;
  h6: string;
}

export interface ThemeList {
  bullet: string;
  bulletColor?: string;
  ordered?: OrderedMarker;
}

export interface ThemeQuote {
  background: string;
  color: string;
  borderLeft: string;
  borderRadius: string;
  padding: string;
  margin: string;
  style?: QuoteStyle;
  fontStyle?: string;
  markGlyph?: string;
  bigMark?: boolean;
  extra?: CssMap;
}

export interface ThemeCallout {
  background: string;
  color: string;
  borderLeft: string;
  borderRadius: string;
  padding: string;
  margin: string;
  badgeColor?: string;
  extra?: CssMap;
}

export interface ThemeCode {
  background: string;
  color: string;
  borderRadius: string;
  padding: string;
  fontSize: string;
  extra?: CssMap;
}

export interface ThemeCodeBlock {
  background: string;
  color: string;
  borderRadius: string;
  padding: string;
  fontSize: string;
  lineHeight: string;
  chrome?: CodeChrome;
  extra?: CssMap;
}

export interface ThemeLink {
  color: string;
  textDecoration: string;
}

export interface ThemeTable {
  borderColor: string;
  headBg: string;
  headColor: string;
  fontSize: string;
  cellPadding: string;
  style?: TableStyle;
  stripeBg?: string;
}

export interface ThemeRule {
  color: string;
  margin: string;
  style?: RuleStyle;
  glyph?: string;
  width?: string;
}

export interface ThemeImage {
  borderRadius: string;
  margin: string;
  caption?: boolean;
  frame?: string;
}

export interface ThemeMark {
  background: string;
  color: string;
  borderRadius: string;
  padding: string;
}

export interface ThemeFootnote {
  refColor: string;
  blockBorder: string;
  textColor: string;
  numColor: string;
  textSize: string;
}

/** Field order is the record's key order (the order in which a theme is written out as JSON). */
export interface Theme {
  id: string;
  name: string;
  description: string;
  appearance: Appearance;
  mono: string;
  body: ThemeBody;
  accent: string;
  accentSoft?: string;
  heading: ThemeHeading;
  headingSizes: ThemeHeadingSizes;
  pMargin: string;
  list: ThemeList;
  quote: ThemeQuote;
  callout: ThemeCallout;
  code: ThemeCode;
  codeBlock: ThemeCodeBlock;
  link: ThemeLink;
  listPaddingLeft: string;
  listItemMargin: string;
  table: ThemeTable;
  hr: ThemeRule;
  img: ThemeImage;
  strongColor: string;
  delColor: string;
  mark: ThemeMark;
  footnote: ThemeFootnote;
  /** highlight.js class name → colour */
  codePalette: Record<string, string>;
  codePaletteMode: Appearance;
}
