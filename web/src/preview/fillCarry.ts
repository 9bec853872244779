// A key typed while a long article still fills the preview brings chunks that differ from the ones
// the fill was bringing in only around the edit. Starting the fill over would throw away every
// piece built off the page so far, and an edit in the part already shown would take all of that
// part after it out in one task (tens of thousands of pieces, seconds of the page's time). The fill
// goes on instead: the shown pieces the edit changed are replaced, and the built pieces it did not
// change are kept for the gap still to come.
import { missingChunks, patchArticle, type ArticleChunk, type ShownChunk } from './articlePatch';
import { isRun, onlyRuns } from './paragraphRuns';

/** Pieces built off the page for the gap of a long fill, not all of them in the container yet. */
export interface Staged {
  /** Where the gap starts and ends in the chunks, and how many shown chunks stand for those after it. */
  from: number;
  to: number;
  tail: number;
  /** The next chunk to build. */
  at: number;
  built: ShownChunk[];
  /** How many of `built` stand in the container. */
  placed: number;
}

/** What an unfinished fill brings the container to, and the pieces it built for its gap. */
export interface FillProgress {
  chunks: readonly ArticleChunk[];
  staged: Staged | null;
}

/**
 * Brings the container, part way through a fill towards `was.chunks` and showing `shown`, part way
 * towards `chunks`: gives what it shows then and the gap still to fill, with the built pieces kept
 * for it (`build` builds the edited pieces that join them). Null when `shown` is not such a part,
 * or when more than `atOnce` new pieces would have to be built now; the caller then patches the
 * usual way.
 */
export function carryFill(
  el: Element,
  shown: readonly ShownChunk[],
  was: FillProgress,
  chunks: readonly ArticleChunk[],
  atOnce: number,
  build: (chunks: readonly ArticleChunk[]) => ShownChunk[],
): { shown: ShownChunk[]; staged: Staged } | null {
  const old = was.chunks;
  // Shown: old[0..a) and old[b..).
  const part = missingChunks(shown, old);
  if (part.from + part.tail !== shown.length || part.from >= part.to) return null;
  const a = part.from;
  const b = part.to;
  // The edit: old[h..oldEnd) became chunks[h..newEnd).
  const edit = missingChunks(old, chunks);
  const h = edit.from;
  const oldEnd = old.length - edit.tail;
  const newEnd = edit.to;
  const grow = chunks.length - old.length;
  let from: number;
  let to: number;
  if (oldEnd <= a || h >= b) {
    // All of it in a shown part: its new pieces are built now, and the gap stays as it was.
    if (newEnd - h > atOnce) return null;
    from = oldEnd <= a ? a + grow : a;
    to = oldEnd <= a ? b + grow : b;
  } else {
    // It reaches into the gap: the shown pieces it changed go, and its new ones join the gap. Where
    // it starts in the part shown (another article altogether starts at its top), the first of
    // them are built now, as a first slice would be.
    to = Math.max(b, oldEnd) + grow;
    from = h < a ? Math.min(to, h + atOnce) : a;
  }
  // The runs of a paragraph that the gap cuts are put into its element as they come, all of them
  // there: a gap that holds other pieces does not end inside a paragraph.
  if (to < chunks.length && isRun(chunks[to]) && !onlyRuns(chunks, from, to)) return null;
  const next = patchArticle(el, shown, [...chunks.slice(0, from), ...chunks.slice(to)], Infinity, undefined, true);
  const moved = (i: number) => (i < h ? i : i >= oldEnd ? i + grow : -1);
  const edited = { from: h, to: oldEnd, fresh: newEnd - h <= atOnce ? () => build(chunks.slice(h, newEnd)) : null };
  const built = keptBuilt(was.staged, a, chunks, from, to, moved, edited);
  return { shown: next, staged: { from, to, tail: chunks.length - to, at: from + built.length, built, placed: 0 } };
}

/**
 * The pieces built for the old gap and not put in yet (those of the old chunks from `a` on) that
 * stand, in order, for `chunks` from `from` on; `moved` gives an old chunk's index in `chunks`, -1
 * for one the edit changed. The edited old chunks `edited.from` to `edited.to` are built anew in
 * their place when `edited.fresh` is given. Line marks are brought up to date once the article is in.
 */
function keptBuilt(
  staged: Staged | null,
  a: number,
  chunks: readonly ArticleChunk[],
  from: number,
  to: number,
  moved: (old: number) => number,
  edited: { from: number; to: number; fresh: (() => ShownChunk[]) | null },
): ShownChunk[] {
  const kept: ShownChunk[] = [];
  if (!staged || staged.from + staged.placed !== a) return kept;
  const end = a + staged.built.length - staged.placed;
  let passed = false;
  for (let i = a; i < end && from + kept.length < to;) {
    const at = from + kept.length;
    if (i === edited.from && !passed) {
      if (!edited.fresh || at !== edited.from) break;
      for (const piece of edited.fresh()) kept.push(piece);
      passed = true;
      i = edited.to;
      continue;
    }
    const piece = staged.built[staged.placed + i - a];
    const j = moved(i);
    if (j !== at || chunks[j].key !== piece.key) break;
    piece.base = chunks[j].base;
    kept.push(piece);
    i++;
  }
  return kept;
}
