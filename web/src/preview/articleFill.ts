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
  insertChunks,
  missingChunks,
  patchArticle,
  settleLines,
  type ArticleChunk,
  type ShownChunk,
} from './articlePatch';
import { canDeferLayout, deferLayout, undeferLayout, undeferSlice } from './deferredLayout';
import { carryFill, type FillProgress, type Staged } from './fillCarry';
import { itemsFitting, newPace, noteCost, type Pace } from './fillPace';

/** New pieces built before the first paint: more than a screen of them. */
export const FIRST_SLICE = 60;
/**
 * New pieces built per round after that; rounds go on within one task while the next one, as long
 * as the last, fits in its time budget. (Each round sanitises its pieces in one call, at a cost of
 * its own: rounds of the same size keep that share the same.)
 */
export const LATER_SLICE = 50;
/**
 * Characters of HTML a round after the first paint builds at most (one piece at least): pieces
 * differ in size by thousands of times (a long list of commits against a short paragraph), and
 * sanitising costs by the character.
 */
export const LATER_SLICE_CHARS = 64 * 1024;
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
  /** The fill still bringing the article in, if one is: a newer fill goes on from it. */
  progress: FillProgress | null;
}

export function newFillState(): FillState {
  return { shown: [], deferred: { list: [], done: 0 }, pace: { round: 0, insert: newPace(INSERT_FIRST) }, progress: null };
}

/** One fill on its way: what it brings the container to, and what it has scheduled. */
interface FillRun {
  el: HTMLElement;
  state: FillState;
  chunks: readonly ArticleChunk[];
  remeasure: () => void;
  /** Marks built pieces to be laid out later, where the engine can. */
  defer: ((nodes: readonly Node[]) => void) | undefined;
  timer: ReturnType<typeof setTimeout> | null;
  frame: number | null;
  lineFrame: number | null;
  /** How far the line marks are brought up to date. */
  settled: number;
  /**
   * A step whose cost to the engine shows in the next frame: what that frame took from its
   * callbacks until the task after it is added to the step's own time.
   */
  measuring: { pace: Pace; items: number; ms: number } | null;
  /** The chunks it brings in, and the gap it builds off the page once the first slice is in. */
  progress: FillProgress;
}

/**
 * Runs `next` in a task after the next frame. A task queued now may run before the engine paints:
 * a task queued from inside the frame's callbacks runs once that frame has been painted.
 */
function afterFrame(run: FillRun, next: () => void): void {
  run.frame = requestAnimationFrame(() => {
    run.frame = null;
    const frameStart = performance.now();
    run.timer = setTimeout(() => {
      run.timer = null;
      const m = run.measuring;
      if (m) noteCost(m.pace, m.items, m.ms + performance.now() - frameStart);
      run.measuring = null;
      next();
    }, 0);
  });
}

function complete({ state, chunks }: FillRun): boolean {
  if (state.shown.length !== chunks.length) return false;
  const gap = missingChunks(state.shown, chunks);
  return gap.from >= gap.to;
}

// Pieces that stay keep their line marks through the patch; the marks are brought up to date
// here, at once as far as a few ms go and then a slice per frame.
function settle(run: FillRun): void {
  run.lineFrame = null;
  run.settled = settleLines(run.state.shown, run.settled, LINES_BUDGET_MS);
  if (run.settled < run.state.shown.length) run.lineFrame = requestAnimationFrame(() => settle(run));
}

function settleAnew(run: FillRun): void {
  run.settled = 0;
  if (run.lineFrame === null) settle(run);
}

// Pieces laid out in full change the article's height, which the pane watches: the anchors are
// measured again once at the end here.
function undefer(run: FillRun): void {
  const pending = run.state.deferred;
  pending.done = undeferLayout(pending.list, pending.done, undeferSlice(pending.list.length));
  if (pending.done < pending.list.length) afterFrame(run, () => undefer(run));
  else {
    pending.list = [];
    pending.done = 0;
    run.remeasure();
  }
}

function finish(run: FillRun): void {
  const pending = run.state.deferred;
  if (pending.done < pending.list.length) afterFrame(run, () => undefer(run));
}

/** The whole article is in: its line marks, what the pane measured and the deferred layout follow. */
function arrived(run: FillRun): void {
  if (run.state.progress === run.progress) run.state.progress = null;
  settleAnew(run);
  run.remeasure();
  finish(run);
}

// As many pieces as the article shows: the changed ones are replaced where they stand, a few
// rounds a frame, and nothing else moves.
function inPlace(run: FillRun): void {
  const { el, state, chunks } = run;
  const started = performance.now();
  let round: number;
  do {
    const t0 = performance.now();
    state.shown = patchArticle(el, state.shown, chunks, LATER_SLICE, undefined, true);
    round = performance.now() - t0;
  } while (!complete(run) && performance.now() + round - started <= SLICE_BUDGET_MS);
  if (!complete(run)) afterFrame(run, () => inPlace(run));
  else arrived(run);
}

/**
 * Notes the gap that the first slice left, to be built off the page; false when what is missing
 * is not such a gap, and the article was patched the usual way instead.
 */
function stage(run: FillRun): boolean {
  const { el, state, chunks } = run;
  const gap = missingChunks(state.shown, chunks);
  if (gap.from + gap.tail !== state.shown.length) {
    // Not what a first slice leaves: patch the usual way.
    state.shown = patchArticle(el, state.shown, chunks, Infinity, run.defer, true);
    arrived(run);
    return false;
  }
  const pending = state.deferred;
  const pieces = isGrouped(el) ? state.shown.length : el.childElementCount;
  if (run.defer && pending.list.length === pending.done && pieces > 0) {
    // Laid out already by the frame just painted: no extra layout.
    const mean = el.getBoundingClientRect().height / pieces;
    if (mean > 0) el.style.setProperty(DEFERRED_SIZE_VAR, `${Math.round(mean)}px`);
  }
  run.progress.staged = { ...gap, at: gap.from, built: [], placed: 0 };
  return true;
}

/** Where a round of building from `from` ends: at `to`, or after the piece that fills its characters. */
export function roundEnd(chunks: readonly ArticleChunk[], from: number, to: number): number {
  let chars = 0;
  let i = from;
  while (i < to && chars < LATER_SLICE_CHARS) chars += chunks[i++].key.length;
  return i;
}

/** Builds at least one round of the gap's pieces; another only when one as long as the last still fits. */
function buildRounds(run: FillRun, s: Staged): void {
  const { el, chunks } = run;
  const pace = run.state.pace;
  const started = performance.now();
  do {
    const t0 = performance.now();
    const end = roundEnd(chunks, s.at, Math.min(s.to, s.at + LATER_SLICE));
    for (const chunk of buildChunks(el.ownerDocument, chunks.slice(s.at, end), run.defer)) s.built.push(chunk);
    s.at = end;
    pace.round = performance.now() - t0;
  } while (s.at < s.to && performance.now() + pace.round - started <= SLICE_BUDGET_MS);
  // Put in from the next task on: this one has had its time.
  run.timer = setTimeout(() => rest(run), 0);
}

/**
 * Puts the next built pieces in. They go in a slice at a time too: tens of thousands of them put
 * in at once would hold the page (and a key pressed meanwhile) for half a second. The container
 * and `shown` agree after every task, so a newer fill can take over from any of them.
 */
function insertStep(run: FillRun, s: Staged): void {
  const { el, state } = run;
  const started = performance.now();
  const shown = state.shown;
  const head = shown.slice(0, s.from);
  const tail = shown.slice(shown.length - s.tail);
  // Before the first node of the kept end (a piece sanitised to nothing has none).
  let before: Node | null = null;
  for (const chunk of tail) if ((before = chunk.nodes[0] ?? null)) break;
  // As many as the last steps' cost, the frames after them included, lets go in at once.
  const insert = state.pace.insert;
  const end = Math.min(s.built.length, s.placed + Math.max(INSERT_MIN, itemsFitting(insert, INSERT_STEP_MS, s.built.length)));
  const earlier = [...head, ...s.built.slice(0, s.placed)];
  const fresh = s.built.slice(s.placed, end);
  insertChunks(el, fresh, before, earlier);
  run.measuring = { pace: insert, items: end - s.placed, ms: performance.now() - started };
  s.placed = end;
  state.shown = [...earlier, ...fresh, ...tail];
  if (s.placed < s.built.length) afterFrame(run, () => rest(run));
  // The rest has arrived: what was measured covered only part of the article.
  else arrived(run);
}

/** The fill's next step after its first slice. */
function rest(run: FillRun): void {
  if (!run.progress.staged && run.state.shown.length === run.chunks.length) {
    inPlace(run);
    return;
  }
  if (!run.progress.staged && !stage(run)) return;
  const s = run.progress.staged!;
  if (s.at < s.to) buildRounds(run, s);
  else insertStep(run, s);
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
  const pending = state.deferred;
  const run: FillRun = {
    el,
    state,
    chunks,
    remeasure,
    defer: canDeferLayout() ? (nodes) => deferLayout(nodes, pending.list) : undefined,
    timer: null,
    frame: null,
    lineFrame: null,
    settled: 0,
    measuring: null,
    progress: { chunks, staged: null },
  };
  let was = state.progress;
  state.progress = run.progress;
  const grouped = wantsGroups(chunks.length, isGrouped(el));
  if (grouped !== isGrouped(el)) {
    // Crossing between a plain and a grouped article builds it anew, a rare cost.
    el.textContent = '';
    state.shown = [];
    pending.list = [];
    pending.done = 0;
    setGrouped(el, grouped);
    was = null;
  }
  const build = (fresh: readonly ArticleChunk[]) => buildChunks(el.ownerDocument, fresh, run.defer);
  const carried = was && carryFill(el, state.shown, was, chunks, FIRST_SLICE, build);
  if (carried) {
    state.shown = carried.shown;
    run.progress.staged = carried.staged;
  } else state.shown = patchArticle(el, state.shown, chunks, FIRST_SLICE, undefined, true);
  settleAnew(run);
  if (carried || !complete(run)) afterFrame(run, () => rest(run));
  else {
    state.progress = null;
    finish(run);
  }
  return () => {
    if (run.timer !== null) clearTimeout(run.timer);
    if (run.frame !== null) cancelAnimationFrame(run.frame);
    // A newer fill goes on with what is left: the chunks it keeps remember what they were written for.
    if (run.lineFrame !== null) cancelAnimationFrame(run.lineFrame);
  };
}
