// Brings the preview's article to a new list of chunks. An edit changes a few pieces and is
// patched at once. A long new article (another draft opened) shows its first screen at once and
// takes the rest in slices of a couple of dozen ms each, built off the page and then inserted, so
// that the first screen is painted before the rest is sanitised and built and the frames in
// between have nothing new to lay out. The built pieces go in a step per frame, as many as the
// cost of the steps before, the engine's work in the frames after them included, lets fit. Those
// later pieces are laid out when they come near the view; once the whole article is in, their
// marks come off a slice per frame.
import { isGrouped, setGrouped, wantsGroups } from './articleGroups';
import {
  buildChunks,
  insertPieces,
  missingChunks,
  patchArticle,
  settleLines,
  type ArticleChunk,
  type ShownChunk,
} from './articlePatch';
import { canDeferLayout, deferLayout, undeferLayout, undeferSlice } from './deferredLayout';
import { itemsFitting, newPace, noteCost, type Pace } from './fillPace';

/** New pieces built before the first paint: more than a screen of them. */
export const FIRST_SLICE = 60;
/**
 * New pieces built per round after that; rounds go on within one task while the next one, as long
 * as the last, fits in its time budget. (Each round sanitises its pieces in one call, at a cost of
 * its own: rounds of the same size keep that share the same.)
 */
export const LATER_SLICE = 50;
/** ms of building per task after the first paint: frames and keys get their turn in between. */
const SLICE_BUDGET_MS = 20;
/** Built pieces put into the container in the first step, before their cost is known. */
const INSERT_FIRST = 250;
/** Built pieces put into the container in a step at least. */
const INSERT_MIN = 50;
/**
 * ms a step of putting pieces in and the frame after it may cost together: the engine's styling
 * and layout of what went in counts, so that neither the task nor that frame holds a key up.
 */
const INSERT_STEP_MS = 30;
/** ms of renumbering line marks per frame; a short article is done at once. */
const LINES_BUDGET_MS = 6;
/** The stylesheet's estimate of a deferred piece's height: the first screen's mean. */
const DEFERRED_SIZE_VAR = '--preview-deferred-size';

/** What one article container keeps between fills. */
export interface FillState {
  /** The chunks the container shows. */
  shown: ShownChunk[];
  /** Pieces marked to be laid out later, and how many of them have had the mark taken off. */
  deferred: { list: Element[]; done: number };
  /** What a round of building took and what putting a piece in costs, lately: a newer fill starts from there. */
  pace: { round: number; insert: Pace };
}

export function newFillState(): FillState {
  return { shown: [], deferred: { list: [], done: 0 }, pace: { round: 0, insert: newPace(INSERT_FIRST) } };
}

/**
 * Starts bringing `el` to `chunks`; `remeasure` is called whenever the whole article has arrived
 * (what was measured covered only part of it) and once every piece is laid out. Gives the
 * function that stops what is still to come (a newer fill then goes on from where this one was).
 */
export function fillArticle(
  el: HTMLElement,
  state: FillState,
  chunks: readonly ArticleChunk[],
  remeasure: () => void,
): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let frame: number | null = null;
  const pending = state.deferred;
  const defer = canDeferLayout() ? (nodes: readonly Node[]) => deferLayout(nodes, pending.list) : undefined;
  // A step whose cost to the engine shows in the next frame: what that frame took from its
  // callbacks until the task after it is added to the step's own time.
  let measuring: { pace: Pace; items: number; ms: number } | null = null;
  // A task queued now may run before the engine paints: a task queued from inside the frame's
  // callbacks runs once that frame has been painted.
  const afterFrame = (next: () => void) => {
    frame = requestAnimationFrame(() => {
      frame = null;
      const frameStart = performance.now();
      timer = setTimeout(() => {
        timer = null;
        if (measuring) noteCost(measuring.pace, measuring.items, measuring.ms + performance.now() - frameStart);
        measuring = null;
        next();
      }, 0);
    });
  };
  const complete = () => {
    if (state.shown.length !== chunks.length) return false;
    const gap = missingChunks(state.shown, chunks);
    return gap.from >= gap.to;
  };
  // Pieces that stay keep their line marks through the patch; the marks are brought up to date
  // here, at once as far as a few ms go and then a slice per frame.
  let lineFrame: number | null = null;
  let settled = 0;
  const settle = () => {
    lineFrame = null;
    settled = settleLines(state.shown, settled, LINES_BUDGET_MS);
    if (settled < state.shown.length) lineFrame = requestAnimationFrame(settle);
  };
  const settleAnew = () => {
    settled = 0;
    if (lineFrame === null) settle();
  };
  // Pieces laid out in full change the article's height, which the pane watches: the anchors are
  // measured again once at the end here.
  const undefer = () => {
    pending.done = undeferLayout(pending.list, pending.done, undeferSlice(pending.list.length));
    if (pending.done < pending.list.length) afterFrame(undefer);
    else {
      pending.list = [];
      pending.done = 0;
      remeasure();
    }
  };
  const finish = () => {
    if (pending.done < pending.list.length) afterFrame(undefer);
  };
  let staged: {
    from: number;
    to: number;
    tail: number;
    at: number;
    built: ShownChunk[];
    /** How many of `built` stand in the container. */
    placed: number;
  } | null = null;
  // As many pieces as the article shows: the changed ones are replaced where they stand, a few
  // rounds a frame, and nothing else moves.
  const inPlace = () => {
    const started = performance.now();
    let round: number;
    do {
      const t0 = performance.now();
      state.shown = patchArticle(el, state.shown, chunks, LATER_SLICE, undefined, true);
      round = performance.now() - t0;
    } while (!complete() && performance.now() + round - started <= SLICE_BUDGET_MS);
    if (!complete()) {
      afterFrame(inPlace);
      return;
    }
    settleAnew();
    remeasure();
    finish();
  };
  const rest = () => {
    if (!staged && state.shown.length === chunks.length) {
      inPlace();
      return;
    }
    if (!staged) {
      const gap = missingChunks(state.shown, chunks);
      if (gap.from + gap.tail !== state.shown.length) {
        // Not what a first slice leaves: patch the usual way.
        state.shown = patchArticle(el, state.shown, chunks, Infinity, defer, true);
        settleAnew();
        remeasure();
        finish();
        return;
      }
      const pieces = isGrouped(el) ? state.shown.length : el.childElementCount;
      if (defer && pending.list.length === pending.done && pieces > 0) {
        // Laid out already by the frame just painted: no extra layout.
        const mean = el.getBoundingClientRect().height / pieces;
        if (mean > 0) el.style.setProperty(DEFERRED_SIZE_VAR, `${Math.round(mean)}px`);
      }
      staged = { ...gap, at: gap.from, built: [], placed: 0 };
    }
    const s = staged;
    const started = performance.now();
    if (s.at < s.to) {
      // At least one round; another only when one as long as the last still fits.
      const pace = state.pace;
      do {
        const t0 = performance.now();
        const end = Math.min(s.to, s.at + LATER_SLICE);
        for (const chunk of buildChunks(el.ownerDocument, chunks.slice(s.at, end), defer)) s.built.push(chunk);
        s.at = end;
        pace.round = performance.now() - t0;
      } while (s.at < s.to && performance.now() + pace.round - started <= SLICE_BUDGET_MS);
      // Put in from the next task on: this one has had its time.
      timer = setTimeout(rest, 0);
      return;
    }
    // The built pieces go in a slice at a time too: tens of thousands of them put in at once would
    // hold the page (and a key pressed meanwhile) for half a second. The container and `shown` agree
    // after every task, so a newer fill can take over from any of them.
    const shown = state.shown;
    const head = shown.slice(0, s.from);
    const tail = shown.slice(shown.length - s.tail);
    // Before the first node of the kept end (a piece sanitised to nothing has none).
    let before: Node | null = null;
    for (const chunk of tail) if ((before = chunk.nodes[0] ?? null)) break;
    // As many as the last steps' cost, the frames after them included, lets go in at once.
    const insert = state.pace.insert;
    const end = Math.min(s.built.length, s.placed + Math.max(INSERT_MIN, itemsFitting(insert, INSERT_STEP_MS, s.built.length)));
    const nodes: Node[] = [];
    for (let i = s.placed; i < end; i++) nodes.push(...s.built[i].nodes);
    insertPieces(el, nodes, before);
    measuring = { pace: insert, items: end - s.placed, ms: performance.now() - started };
    s.placed = end;
    state.shown = [...head, ...s.built.slice(0, s.placed), ...tail];
    if (s.placed < s.built.length) {
      afterFrame(rest);
      return;
    }
    settleAnew();
    // The rest has arrived: what was measured covered only part of the article.
    remeasure();
    finish();
  };
  const grouped = wantsGroups(chunks.length, isGrouped(el));
  if (grouped !== isGrouped(el)) {
    // Crossing between a plain and a grouped article builds it anew, a rare cost.
    el.textContent = '';
    state.shown = [];
    pending.list = [];
    pending.done = 0;
    setGrouped(el, grouped);
  }
  state.shown = patchArticle(el, state.shown, chunks, FIRST_SLICE, undefined, true);
  settleAnew();
  if (complete()) finish();
  else afterFrame(rest);
  return () => {
    if (timer !== null) clearTimeout(timer);
    if (frame !== null) cancelAnimationFrame(frame);
    // A newer fill goes on with what is left: the chunks it keeps remember what they were written for.
    if (lineFrame !== null) cancelAnimationFrame(lineFrame);
  };
}
