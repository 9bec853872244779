// The editor's full Markdown mode: GitHub's flavour, HTML in the draft parsed as HTML, and fenced
// code in the languages the language list names (each loaded when a draft first uses it). Loaded
// on its own after the first paint (see markdownMode.ts).
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { Language } from '@codemirror/language';
import { languages } from '@codemirror/language-data';
import type { Extension } from '@codemirror/state';
import type { MarkdownParser } from '@lezer/markdown';
import { paragraphCap } from './paragraphCap';

export function fullMarkdownMode(): Extension {
  // The cut goes into the grammar a step before the embedded languages, so that its parse wrapper
  // is handed the grammar's own parse and not theirs.
  const capped = (markdownLanguage.parser as MarkdownParser).configure(paragraphCap);
  const base = new Language(markdownLanguage.data, capped, [], 'markdown');
  return markdown({ base, codeLanguages: languages });
}
