// The editor's full Markdown mode: GitHub's flavour, HTML in the draft parsed as HTML, and fenced
// code in the languages the language list names (each loaded when a draft first uses it). Loaded
// on its own after the first paint (see markdownMode.ts).
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { languages } from '@codemirror/language-data';
import type { Extension } from '@codemirror/state';
import { paragraphCap } from './paragraphCap';

export function fullMarkdownMode(): Extension {
  return markdown({ base: markdownLanguage, codeLanguages: languages, extensions: paragraphCap });
}
