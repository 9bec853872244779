// The editor's Markdown mode, in two steps. The full mode parses HTML, CSS and JavaScript embedded
// in a draft, and its grammars are a large part of the page's script: the first screen starts with
// the same Markdown grammar without them, and each editor takes the full mode as soon as it has
// loaded after the first paint. Once it has, every editor made later starts with it.
import { defineLanguageFacet, Language } from '@codemirror/language';
import type { Extension } from '@codemirror/state';
import { Emoji, GFM, parser, Subscript, Superscript } from '@lezer/markdown';
import { paragraphCap } from './paragraphCap';

// The full mode's grammar extensions, in its order, so that the first screen's syntax tree (and so
// its highlighting) of plain Markdown is the one the full mode builds.
const firstScreenParser = parser.configure([GFM, Subscript, Superscript, Emoji, paragraphCap]);
export const firstScreenMarkdownMode: Extension = new Language(
  defineLanguageFacet({ commentTokens: { block: { open: '<!--', close: '-->' } } }),
  firstScreenParser,
  [],
  'markdown',
);

let full: Extension | null = null;
let loading: Promise<Extension | null> | null = null;

/** The full mode once it has loaded, else the first screen's. */
export function markdownMode(): Extension {
  return full ?? firstScreenMarkdownMode;
}

/**
 * Loads the full mode once for the page; null when the load failed (the editor keeps the first
 * screen's mode, and the next call tries again). Never rejects.
 */
export function loadFullMarkdownMode(): Promise<Extension | null> {
  loading ??= import('./fullMarkdownMode').then(
    (m) => (full = m.fullMarkdownMode()),
    () => {
      loading = null;
      return null;
    },
  );
  return loading;
}

/** Whether the mode is the full one. */
export function isFullMarkdownMode(mode: Extension): boolean {
  return mode === full;
}
