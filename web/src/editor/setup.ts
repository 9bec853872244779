// The editor's extensions, in the order they take effect, and the operations the pane runs on it
// from outside (a new text from the model, a jump to a line).
import { autocompletion } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { syntaxHighlighting } from '@codemirror/language';
import { searchKeymap } from '@codemirror/search';
import { Annotation, Compartment, EditorSelection, Transaction, type Extension, type Text } from '@codemirror/state';
import { EditorView, keymap, lineNumbers, tooltips, type ViewUpdate } from '@codemirror/view';
import { wrapSelection } from './commands';
import { imageCompletion } from './completion';
import { isFullMarkdownMode, loadFullMarkdownMode, markdownMode } from './markdownMode';
import { editorHighlight, editorTheme } from './theme';

/** Marks a transaction that puts the model's text into the editor: it is no edit of the user's. */
export const outsideText = Annotation.define<boolean>();

/** Whether the update holds an edit of the user's (not only text put in from outside). */
export function isUserEdit(update: ViewUpdate): boolean {
  return update.transactions.some((tr) => tr.docChanged && !tr.annotation(outsideText));
}

export interface EditorHooks {
  /**
   * The document after each of the user's changes. It is handed over as the editor holds it: making
   * one string of a long document costs more than the keystroke, so the hook chooses when.
   */
  onUserChange(doc: Text, update: ViewUpdate): void;
  /** The document after every change, the user's or not, with the update that made it. */
  onDocChange(doc: Text, update: ViewUpdate): void;
  imageNames(): readonly string[];
}

export interface EditorSetup {
  extensions: Extension[];
  historySlot: Compartment;
  /** Holds the Markdown mode: the first screen's until the full one has loaded (settleLanguage). */
  languageSlot: Compartment;
}

export function editorSetup(hooks: EditorHooks): EditorSetup {
  const historySlot = new Compartment();
  const languageSlot = new Compartment();
  const extensions: Extension[] = [
    lineNumbers(),
    historySlot.of(history()),
    keymap.of([
      // Listed first so that they win over the library's bindings of the same keys.
      { key: 'Mod-b', run: wrapSelection('**', '**') },
      { key: 'Mod-i', run: wrapSelection('*', '*') },
      ...defaultKeymap,
      ...historyKeymap,
      ...searchKeymap,
      indentWithTab,
    ]),
    EditorView.lineWrapping,
    languageSlot.of(markdownMode()),
    autocompletion({ override: [imageCompletion(hooks.imageNames)] }),
    // The editor box is laid out on its own (layout containment in the stylesheet), which makes it
    // the containing block of fixed boxes too: tooltips are placed relative to it instead.
    tooltips({ position: 'absolute' }),
    editorTheme,
    syntaxHighlighting(editorHighlight),
    EditorView.updateListener.of((update) => {
      if (!update.docChanged) return;
      const doc = update.state.doc;
      hooks.onDocChange(doc, update);
      if (isUserEdit(update)) hooks.onUserChange(doc, update);
    }),
  ];
  return { extensions, historySlot, languageSlot };
}

/**
 * Gives the editor the full Markdown mode, loading it first if need be; resolves once the editor
 * holds it (at once when it did from the start), or keeps the mode it has when the load failed.
 * Nothing else of the editor's state changes.
 */
export async function settleLanguage(view: EditorView, setup: EditorSetup): Promise<void> {
  if (isFullMarkdownMode(setup.languageSlot.get(view.state) ?? [])) return;
  const full = await loadFullMarkdownMode();
  if (full) view.dispatch({ effects: setup.languageSlot.reconfigure(full) });
}

/**
 * Replaces the whole document by text from outside, keeping anchor and head (cut to the new
 * length). With freshHistory the undo history starts empty, so undo never brings back text of
 * another draft.
 */
export function replaceDocument(view: EditorView, setup: EditorSetup, text: string, freshHistory: boolean): void {
  // A compartment that keeps history() keeps its state; emptying it first drops the old history.
  if (freshHistory) view.dispatch({ effects: setup.historySlot.reconfigure([]) });
  const { anchor, head } = view.state.selection.main;
  const changed = view.state.doc.toString() !== text;
  view.dispatch({
    changes: changed ? { from: 0, to: view.state.doc.length, insert: text } : undefined,
    selection: changed ? EditorSelection.single(Math.min(anchor, text.length), Math.min(head, text.length)) : undefined,
    effects: freshHistory ? setup.historySlot.reconfigure(history()) : undefined,
    // The history put back in the same step would otherwise record the replacement as its first event.
    annotations: freshHistory ? [outsideText.of(true), Transaction.addToHistory.of(false)] : outsideText.of(true),
  });
}

/** Puts the cursor at the start of the 0-based line (clamped to the document), centres it and focuses. */
export function jumpToLine(view: EditorView, lineIndex: number): void {
  const doc = view.state.doc;
  const number = Math.min(Math.max(1, Math.floor(lineIndex) + 1), doc.lines);
  const pos = doc.line(number).from;
  view.dispatch({
    selection: EditorSelection.cursor(pos),
    effects: EditorView.scrollIntoView(pos, { y: 'center' }),
  });
  view.focus();
}
