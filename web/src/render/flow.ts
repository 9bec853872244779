import type { QuoteStyle, Theme } from './theme';
import type { RenderImages } from './types';

export interface QuoteFrame {
  tip: boolean;
  style: QuoteStyle;
  fontSize?: string;
}

export interface ListFrame {
  ordered: boolean;
  /** Last number written. */
  n: number;
  task: boolean;
  /** Markers drawn as text by the renderer rather than by the reader's browser. */
  own: boolean;
}

/** Per-render state the element rules read and write; fresh for every render. */
export interface RenderFlow {
  /** Numbered h2 headings so far. */
  section: number;
  quotes: QuoteFrame[];
  lists: ListFrame[];
  /** Body rows of the current table so far. */
  row: number;
  head: boolean;
  /** Open inline paragraphs of list items. */
  inlineP: number;
}

/** What one render hands to every rule (markdown-it's env; its plug-ins add keys of their own). */
export interface RenderEnv {
  theme: Theme;
  images?: RenderImages;
  flow: RenderFlow;
  /** True while a footnote's text is being written. */
  footnote: boolean;
  /** Style strings computed once per render, by recipe name. */
  styles: Map<string, string>;
  /** markdown-it and its plug-ins keep state of their own here (references, footnotes). */
  [key: string | symbol]: unknown;
}

export function newRenderFlow(): RenderFlow {
  return { section: 0, quotes: [], lists: [], row: 0, head: false, inlineP: 0 };
}

export function newRenderEnv(theme: Theme, images?: RenderImages): RenderEnv {
  return { theme, images, flow: newRenderFlow(), footnote: false, styles: new Map() };
}

/** A style string of this render, built on first use: the many paragraphs and items share it. */
export function cachedStyle(env: RenderEnv, key: string, build: (theme: Theme) => string): string {
  let s = env.styles.get(key);
  if (s === undefined) {
    s = build(env.theme);
    env.styles.set(key, s);
  }
  return s;
}
