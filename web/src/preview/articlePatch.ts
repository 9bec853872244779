// The preview's article is re-rendered on every edit. Setting the whole HTML again would make the
// engine sanitise, build and lay out every block of a long draft each time; instead the article
// is cut into its top-level elements and only the ones that changed are sanitised and replaced.
import { chunkHtml, keptAsWritten, paragraphRunHtml, previewSafeNodes, showsNothing, type ArticleChunk } from '../render';
import { groupsOf, insertGrouped, isGrouped, mendGroups } from './articleGroups';
import { lineMarksOf, type LineMark } from './lineMarks';
import { hostBefore, isRun, onlyRuns, placeChunks, putInParagraph, runNodes } from './paragraphRuns';
import { patchTextGroups, patchTextInPlace } from './textInPlace';

export { articleChunks, splitTopLevel, type ArticleChunk } from '../render';

/** A chunk as it stands in the container, with the nodes it produced. */
export interface ShownChunk extends ArticleChunk {
  nodes: Node[];
  /** Its elements with a readable line mark, noted when it was built. */
  marks: LineMark[];
  /** The base its nodes' line marks are written for: `base` once they are up to date. */
  written: number;
}

/** Writes the relative marks for `base`; the draft's own stay as they were written. */
function writeLines(marks: readonly LineMark[], base: number) {
  for (const m of marks) if (m.relative) m.el.setAttribute('data-line', String(m.rel + base));
}

function built(chunk: ArticleChunk, nodes: Node[]): ShownChunk {
  const marks = lineMarksOf(nodes, keptAsWritten(chunk.key));
  writeLines(marks, chunk.base);
  return { ...chunk, nodes, marks, written: chunk.base };
}

/** The HTML a chunk is built from: a run's paragraph, whose children it takes. */
function sourceOf(chunk: ArticleChunk): string {
  const html = chunkHtml(chunk.key);
  return isRun(chunk) ? paragraphRunHtml(html) : html;
}

function build(doc: Document, chunk: ArticleChunk): ShownChunk {
  if (showsNothing(chunk.key)) return built(chunk, []);
  const nodes = previewSafeNodes(doc, sourceOf(chunk));
  return built(chunk, isRun(chunk) ? runNodes(nodes) : nodes);
}

// Each sanitiser call parses a whole document first; many chunks go through it together, split
// by a mark that survives sanitising.
const BATCH_MIN = 8;
const SPLIT_ATTR = 'data-preview-split';
const SPLIT = `<hr ${SPLIT_ATTR}>`;

function isSplit(node: Node): boolean {
  return node.nodeName === 'HR' && (node as Element).hasAttribute(SPLIT_ATTR);
}

/**
 * The chunks sanitised and built, in order, not yet inserted anywhere; `prepare`, when given,
 * sees each chunk's nodes.
 */
export function buildChunks(
  doc: Document,
  chunks: readonly ArticleChunk[],
  prepare?: (nodes: readonly Node[]) => void,
): ShownChunk[] {
  const built = buildAll(doc, chunks);
  // A run's nodes are inside its paragraph, not pieces of the article.
  if (prepare) for (const b of built) if (!isRun(b)) prepare(b.nodes);
  return built;
}

function buildAll(doc: Document, chunks: readonly ArticleChunk[]): ShownChunk[] {
  const last = chunks[chunks.length - 1];
  if (last && showsNothing(last.key)) return [...buildAll(doc, chunks.slice(0, -1)), build(doc, last)];
  if (chunks.length < BATCH_MIN) return chunks.map((c) => build(doc, c));
  const groups: Node[][] = [[]];
  for (const node of previewSafeNodes(doc, chunks.map(sourceOf).join(SPLIT))) {
    if (isSplit(node)) groups.push([]);
    else groups[groups.length - 1].push(node);
  }
  // A mark that the draft itself wrote, or one the parser moved inside an element, leaves the
  // pieces unknown: build them one by one.
  if (groups.length !== chunks.length) return chunks.map((c) => build(doc, c));
  return chunks.map((c, i) => built(c, isRun(c) ? runNodes(groups[i]) : groups[i]));
}

/**
 * Brings the container from the chunks it shows to the next ones: chunks equal at the start and
 * at the end stay (their line marks renumbered when they moved), the rest is sanitised and built
 * anew. Gives the chunks now shown.
 *
 * With `maxFresh`, at most that many new chunks are built, the first ones in order: the container
 * then shows the unchanged start, those chunks and the unchanged end (or, when `next` has as many
 * chunks as `shown`, the chunks not yet rebuilt as they were), and the same call again with what
 * it gave goes on from there, until it gives the chunks of `next`.
 *
 * `prepare`, when given, sees the nodes of the chunks built anew before they are inserted.
 *
 * With `linesLater`, chunks that stay keep their nodes' line marks as they were written, to be
 * brought up to date by `settleLines`: an edit that adds a line near the top of a long article
 * then costs what it changed, not a write to every mark below it.
 */
export function patchArticle(
  container: Element,
  shown: readonly ShownChunk[],
  next: readonly ArticleChunk[],
  maxFresh = Infinity,
  prepare?: (nodes: readonly Node[]) => void,
  linesLater = false,
): ShownChunk[] {
  const doc = container.ownerDocument;
  let head = 0;
  const max = Math.min(shown.length, next.length);
  while (head < max && shown[head].key === next[head].key) head++;
  let tail = keptEnd(shown, next, head);
  let freshEnd = Math.min(next.length - tail, head + Math.max(0, maxFresh));
  const kept = keptParagraph(shown, next, head, tail);
  // Runs at the start of the end whose paragraph element goes: they move into the one built
  // before them, when that is built now; else they are built again with it.
  let moved = movedRuns(shown, next, head, tail);
  if (moved > 0 && freshEnd < next.length - tail) {
    tail -= moved;
    freshEnd = Math.min(next.length - tail, head + Math.max(0, maxFresh));
    moved = 0;
  }

  const result: ShownChunk[] = [];
  // A chunk that stays is taken over as it is, with its new base: a long article keeps most of its
  // tens of thousands, and making each anew would cost more than the edit.
  const keep = (old: ShownChunk, chunk: ArticleChunk) => {
    old.key = chunk.key;
    old.base = chunk.base;
    if (!linesLater && old.written !== chunk.base) {
      writeLines(old.marks, chunk.base);
      old.written = chunk.base;
    }
    result.push(old);
  };
  for (let i = 0; i < head; i++) keep(shown[i], next[i]);

  if (kept && next.length - tail - head - 1 <= maxFresh) {
    // Pieces before a long paragraph changed along with its first runs (a line split off its
    // start, or joined to it again): its element stays, and so does all of its text that did not change.
    replaceBefore(
      container,
      shown.slice(head, kept.old),
      next.slice(head, kept.now),
      shown[kept.old].nodes[0] ?? null,
      prepare,
      result,
    );
    keep(shown[kept.old], next[kept.now]);
    const runs = buildChunks(doc, next.slice(kept.now + 1, next.length - tail));
    result.push(...patchRuns(shown, kept.old + 1, shown.length - tail, runs));
    for (let i = 0; i < tail; i++) keep(shown[shown.length - tail + i], next[next.length - tail + i]);
    return result;
  }

  if (
    freshEnd === next.length - tail &&
    onlyRuns(shown, head, shown.length - tail) &&
    onlyRuns(next, head, freshEnd) &&
    hostBefore(shown, head)
  ) {
    // Only runs of one paragraph changed: their text changes where it stands.
    const runs = buildChunks(doc, next.slice(head, freshEnd));
    result.push(...patchRuns(shown, head, shown.length - tail, runs));
    for (let i = 0; i < tail; i++) keep(shown[shown.length - tail + i], next[next.length - tail + i]);
    return result;
  }

  if (shown.length === next.length && head < shown.length && mostlyKept(shown, next, head, next.length - tail)) {
    // As many pieces as before, most of them the same: each changed one is replaced where it
    // stands and the rest between stay, so that coloured code arriving changes the code blocks of
    // a long article, not the whole of it.
    replaceInPlace(container, shown, next, head, next.length - tail, maxFresh, prepare, result, keep);
    for (let i = 0; i < tail; i++) keep(shown[shown.length - tail + i], next[next.length - tail + i]);
    return result;
  }

  const gone: Node[] = [];
  for (let i = head; i < shown.length - tail; i++) gone.push(...shown[i].nodes);
  const touched = isGrouped(container) ? groupsOf(container, gone) : null;
  for (const node of gone) node.parentNode?.removeChild(node);
  let before: Node | null = null;
  for (let i = shown.length - tail + moved; i < shown.length && !before; i++) before = shown[i].nodes[0] ?? null;
  const fresh = buildChunks(doc, next.slice(head, freshEnd), prepare);
  if (touched) mendGroups(container, touched);
  insertChunks(container, fresh, before, result);
  result.push(...fresh);
  if (moved > 0) insertChunks(container, shown.slice(shown.length - tail, shown.length - tail + moved), before, result);

  for (let i = 0; i < tail; i++) keep(shown[shown.length - tail + i], next[next.length - tail + i]);
  return result;
}

/**
 * Where the changed chunks, `shown[head..shown.length - tail)` becoming `next[head..next.length -
 * tail)`, are pieces of the article followed by the same long paragraph element and runs of it:
 * the element's index in both; null when they are not.
 */
function keptParagraph(
  shown: readonly ShownChunk[],
  next: readonly ArticleChunk[],
  head: number,
  tail: number,
): { old: number; now: number } | null {
  const lastPiece = (chunks: readonly ArticleChunk[], end: number) => {
    let i = end - 1;
    while (i >= head && isRun(chunks[i])) i--;
    return i;
  };
  const old = lastPiece(shown, shown.length - tail);
  const now = lastPiece(next, next.length - tail);
  if (old < head || now < head || shown[old].key !== next[now].key) return null;
  if (old + 1 >= shown.length || !isRun(shown[old + 1]) || shown[old].nodes[shown[old].nodes.length - 1]?.nodeName !== 'P')
    return null;
  // The pieces before it hold no runs of another paragraph.
  return onlyPieces(shown, head, old) && onlyPieces(next, head, now) ? { old, now } : null;
}

function onlyPieces(chunks: readonly ArticleChunk[], from: number, to: number): boolean {
  for (let i = from; i < to; i++) if (isRun(chunks[i])) return false;
  return true;
}

/** Replaces the article's pieces `old` by the built `next`, put before `before`; pushes them onto `result`. */
function replaceBefore(
  container: Element,
  old: readonly ShownChunk[],
  next: readonly ArticleChunk[],
  before: Node | null,
  prepare: ((nodes: readonly Node[]) => void) | undefined,
  result: ShownChunk[],
): void {
  const gone = old.flatMap((c) => c.nodes);
  const touched = isGrouped(container) ? groupsOf(container, gone) : null;
  for (const node of gone) node.parentNode?.removeChild(node);
  const fresh = buildChunks(container.ownerDocument, next, prepare);
  if (touched) mendGroups(container, touched);
  insertChunks(container, fresh, before, result);
  result.push(...fresh);
}

/**
 * Brings the runs `shown[from..to)`, in one paragraph element, to the built runs `fresh`: runs of
 * plain text by changing the old nodes' text, where that leaves each run in whole nodes; else, in
 * order, each pair whose nodes differ only in text has it changed in place, any other is replaced
 * where it stands, and the runs left over are put in after them or taken out. Gives the runs now shown.
 */
function patchRuns(shown: readonly ShownChunk[], from: number, to: number, fresh: readonly ShownChunk[]): ShownChunk[] {
  const groups = patchTextGroups(
    shown.slice(from, to).map((c) => c.nodes),
    fresh.map((c) => c.nodes),
  );
  if (groups) return fresh.map((c, k) => built(c, groups[k]));
  const host = hostBefore(shown, from);
  const out: ShownChunk[] = [];
  // Before the first node of the chunks from `i` on.
  const firstNode = (i: number) => {
    for (; i < shown.length; i++) if (shown[i].nodes.length) return shown[i].nodes[0];
    return null;
  };
  const pairs = Math.min(to - from, fresh.length);
  for (let k = 0; k < pairs; k++) {
    const was = shown[from + k];
    const now = fresh[k];
    if (patchTextInPlace(was.nodes, now.nodes)) {
      out.push(built(now, was.nodes));
      continue;
    }
    if (host) putInParagraph(host, now.nodes, firstNode(from + k));
    for (const node of was.nodes) node.parentNode?.removeChild(node);
    out.push(now);
  }
  const rest = fresh.slice(pairs);
  if (host)
    putInParagraph(
      host,
      rest.flatMap((c) => c.nodes),
      firstNode(to),
    );
  for (let i = from + pairs; i < to; i++) for (const node of shown[i].nodes) node.parentNode?.removeChild(node);
  out.push(...rest);
  return out;
}

/** How many chunks at the end of `shown` stay as the end of `next`, the first `head` of both kept. */
function keptEnd(shown: readonly ShownChunk[], next: readonly ArticleChunk[], head: number): number {
  const max = Math.min(shown.length, next.length) - head;
  let tail = 0;
  while (tail < max && shown[shown.length - 1 - tail].key === next[next.length - 1 - tail].key) tail++;
  return tail;
}

/**
 * How many runs at the start of the kept end are in a paragraph element that the patch takes out
 * or that is no longer theirs: where anything but runs changed before them.
 */
function movedRuns(shown: readonly ShownChunk[], next: readonly ArticleChunk[], head: number, tail: number): number {
  if (onlyRuns(shown, head, shown.length - tail) && onlyRuns(next, head, next.length - tail)) return 0;
  let runs = 0;
  while (runs < tail && isRun(next[next.length - tail + runs])) runs++;
  return runs;
}

/**
 * Whether at most half of the chunks from `from` to `to` differ between `shown` and `next`, and
 * each that differs is a run in both or in neither (each is then replaced where it stands).
 */
function mostlyKept(shown: readonly ShownChunk[], next: readonly ArticleChunk[], from: number, to: number): boolean {
  let changed = 0;
  for (let i = from; i < to; i++) {
    if (shown[i].key === next[i].key) continue;
    if (isRun(shown[i]) !== isRun(next[i])) return false;
    changed++;
  }
  return changed * 2 <= to - from;
}

/**
 * Brings `shown[from..to)` to `next[from..to)` piece by piece, each changed one rebuilt where it
 * stands, the first `maxFresh` of them; a changed piece beyond those stays as it was, for a later
 * call to replace. Pushes the chunks now shown onto `result`.
 */
function replaceInPlace(
  container: Element,
  shown: readonly ShownChunk[],
  next: readonly ArticleChunk[],
  from: number,
  to: number,
  maxFresh: number,
  prepare: ((nodes: readonly Node[]) => void) | undefined,
  result: ShownChunk[],
  keep: (old: ShownChunk, chunk: ArticleChunk) => void,
): void {
  const changed: number[] = [];
  for (let i = from; i < to && changed.length < maxFresh; i++) if (shown[i].key !== next[i].key) changed.push(i);
  const fresh = buildChunks(
    container.ownerDocument,
    changed.map((i) => next[i]),
    prepare,
  );
  const grouped = isGrouped(container);
  const touched = new Set<Element>();
  let c = 0;
  for (let i = from; i < to; i++) {
    if (changed[c] !== i) {
      if (shown[i].key === next[i].key) keep(shown[i], next[i]);
      else result.push(shown[i]);
      continue;
    }
    const piece = fresh[c++];
    const old = shown[i].nodes;
    if (isRun(piece) && patchTextInPlace(old, piece.nodes)) {
      result.push(built(next[i], old));
      continue;
    }
    // Before the old piece's first node, or else before the first node of a piece after it.
    let before: Node | null = old[0] ?? null;
    for (let j = i + 1; !before && j < shown.length; j++) before = shown[j].nodes[0] ?? null;
    if (isRun(piece)) {
      const host = hostBefore(result, result.length);
      if (host) putInParagraph(host, piece.nodes, before);
      else insertPieces(container, piece.nodes, before);
    } else {
      const parent = before?.parentNode ?? null;
      if (parent && parent !== container) touched.add(parent as Element);
      if (grouped) for (const g of groupsOf(container, old)) touched.add(g);
      if (parent) {
        const run = container.ownerDocument.createDocumentFragment();
        for (const node of piece.nodes) run.appendChild(node);
        parent.insertBefore(run, before);
      } else insertPieces(container, piece.nodes, null);
      if (i + 1 < shown.length && isRun(shown[i + 1])) moveRuns(old, piece.nodes);
    }
    for (const node of old) node.parentNode?.removeChild(node);
    result.push(piece);
  }
  if (grouped) mendGroups(container, touched);
}

/** A long paragraph's element rebuilt where it stands takes along the runs the old one held. */
function moveRuns(old: readonly Node[], nodes: readonly Node[]): void {
  const was = old[old.length - 1];
  const now = nodes[nodes.length - 1];
  if (was?.nodeName === 'P' && now?.nodeName === 'P') putInParagraph(now as Element, Array.from(was.childNodes), null);
}

/**
 * Inserts built chunks, in order, before `before` (the first node of the chunks that follow them,
 * or null at the end), the chunks before them being `earlier`: a run goes into its paragraph.
 */
export function insertChunks(
  container: Element,
  pieces: readonly ShownChunk[],
  before: Node | null,
  earlier: readonly ShownChunk[],
): void {
  placeChunks(pieces, before, hostBefore(earlier, earlier.length), (nodes, at) => insertPieces(container, nodes, at));
}

/**
 * Inserts the nodes of new pieces, in order, before `before` (the first node of the pieces that
 * follow them, or null at the end): into the container, or into its groups when it has them.
 */
export function insertPieces(container: Element, nodes: readonly Node[], before: Node | null): void {
  if (isGrouped(container)) {
    insertGrouped(container, nodes, before);
    return;
  }
  const fresh = container.ownerDocument.createDocumentFragment();
  for (const node of nodes) fresh.appendChild(node);
  container.insertBefore(fresh, before && before.parentNode === container ? before : null);
}

/**
 * Brings the line marks of `shown` up to date from index `from` on, for about `budgetMs` ms; gives
 * the index it stopped at, `shown.length` once every chunk is up to date.
 */
export function settleLines(shown: readonly ShownChunk[], from: number, budgetMs: number): number {
  const started = performance.now();
  let i = from;
  for (let n = 0; i < shown.length; i++, n++) {
    // The clock is read now and then: most chunks have nothing to do.
    if ((n & 63) === 63 && performance.now() - started > budgetMs) break;
    const chunk = shown[i];
    if (chunk.written === chunk.base) continue;
    writeLines(chunk.marks, chunk.base);
    chunk.written = chunk.base;
  }
  return i;
}

/**
 * Where `shown`, as `patchArticle` left it with a limit, still lacks chunks of `next`: the index in
 * `next` from which chunks are missing, the index after the last missing one, and how many chunks
 * at the end of `shown` stand for the chunks of `next` after that.
 */
export function missingChunks(
  shown: readonly ArticleChunk[],
  next: readonly ArticleChunk[],
): { from: number; to: number; tail: number } {
  let head = 0;
  const max = Math.min(shown.length, next.length);
  while (head < max && shown[head].key === next[head].key) head++;
  let tail = 0;
  while (tail < max - head && shown[shown.length - 1 - tail].key === next[next.length - 1 - tail].key) tail++;
  return { from: head, to: next.length - tail, tail };
}
