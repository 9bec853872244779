// The head line's character count carried along with each edit, so that typing in a long draft
// never counts the whole text again: an edit adds the count of what it inserts and takes away the
// count of what it removes. The same figure as countCharacters over the whole text.
import type { ChangeSet, Text } from '@codemirror/state';
import type { ViewUpdate } from '@codemirror/view';
import { countNonSpace, knownCharacterCount } from './stats';

/** countCharacters over `doc` from `from` to `to`, line by line, without making one string of it. */
export function countRange(doc: Text, from = 0, to = doc.length): number {
  let n = 0;
  for (const lines = doc.iterRange(from, to); !lines.next().done;) if (!lines.lineBreak) n += countNonSpace(lines.value);
  return n;
}

/** The count after `changes`, given the count `n` of `before`, the document they apply to. */
export function countAfter(n: number, before: Text, changes: ChangeSet): number {
  let next = n;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    next += countRange(inserted) - countRange(before, fromA, toA);
  });
  return next;
}

/** A document with its character count. */
export interface RunningCount {
  doc: Text;
  n: number;
}

/**
 * The count after the user's `update`, carried from `running` when that is the count of the
 * document before it, else from the known count of `text` (the whole text before the update, when
 * the editor has one); null when neither is known: a document is never counted whole here.
 */
export function carriedCount(
  running: RunningCount | null,
  text: string | null,
  doc: Text,
  update: ViewUpdate,
): RunningCount | null {
  const before = update.startState.doc;
  const n = running?.doc === before ? running.n : text !== null ? knownCharacterCount(text) : undefined;
  return n === undefined ? null : { doc, n: countAfter(n, before, update.changes) };
}
