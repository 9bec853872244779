// Formatting operations of the toolbar and the shortcuts. Each works on the main selection.
import { EditorSelection } from '@codemirror/state';
import type { Command } from '@codemirror/view';

/** Puts before and after around the selection; the selected text stays selected, or the cursor goes between. */
export function wrapSelection(before: string, after: string): Command {
  return (view) => {
    const { from, to } = view.state.selection.main;
    const text = view.state.sliceDoc(from, to);
    const start = from + before.length;
    view.dispatch({
      changes: { from, to, insert: before + text + after },
      selection: EditorSelection.single(start, start + text.length),
      scrollIntoView: true,
      userEvent: 'input',
    });
    return true;
  };
}

/** Inserts prefix at the start of the cursor's line, leaving the line's own marks behind it. */
export function prefixLine(prefix: string): Command {
  return (view) => {
    const line = view.state.doc.lineAt(view.state.selection.main.head);
    view.dispatch({
      changes: { from: line.from, insert: prefix },
      selection: EditorSelection.cursor(line.from + prefix.length),
      scrollIntoView: true,
      userEvent: 'input',
    });
    return true;
  };
}

/** Inserts text at the cursor without replacing a selection; the cursor goes after it. */
export function insertAtCursor(text: string, cursorOffset = text.length): Command {
  return (view) => {
    const at = view.state.selection.main.head;
    view.dispatch({
      changes: { from: at, insert: text },
      selection: EditorSelection.cursor(at + cursorOffset),
      scrollIntoView: true,
      userEvent: 'input',
    });
    return true;
  };
}

const tableHead = '\n| 列 1 | 列 2 | 列 3 |\n| --- | --- | --- |\n';
const tableBody = '|  |  |  |\n';

/** A three-column table with one empty body row; the cursor lands inside its first cell. */
export const insertTable: Command = insertAtCursor(tableHead + tableBody, tableHead.length + 2);

export const fenceText = '\n```ts\n\n```\n';
export const hrText = '\n---\n';

export const headingPrefixes = ['# ', '## ', '### ', '#### '] as const;
