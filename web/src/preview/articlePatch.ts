// The preview's article is re-rendered on every edit. Setting the whole HTML again would make the
// engine sanitise, build and lay out every block of a long draft each time; instead the article
// is cut into its top-level elements and only the ones that changed are sanitised and replaced.
import { previewSafeNodes } from '../render';
import { lineMarksOf, type LineMark } from './lineMarks';

/** One top-level piece of the article: its HTML with line marks made relative to `base`. */
export interface ArticleChunk {
  /** The piece's HTML, each data-line value less `base`: equal keys draw the same. */
  key: string;
  /** The first data-line value of the piece (0 when it has none). */
  base: number;
}

/** A chunk as it stands in the container, with the nodes it produced. */
export interface ShownChunk extends ArticleChunk {
  nodes: Node[];
  /** Its elements with a readable line mark, noted when it was built. */
  marks: LineMark[];
}

const VOID_TAGS = new Set([
  'area',
  'base',
  'br',
  'col',
  'embed',
  'hr',
  'img',
  'input',
  'link',
  'meta',
  'param',
  'source',
  'track',
  'wbr',
]);
// Elements whose content is text up to their own closing tag.
const RAW_TAGS = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes', 'noscript']);
const NAME_START = /[A-Za-z]/;
const NAME = /^[A-Za-z][^\s/>]*/;

/** The index just past the ">" of the tag that opens at `i`, honouring quoted attribute values. */
function tagEnd(html: string, i: number): number {
  let quote = '';
  for (let j = i + 1; j < html.length; j++) {
    const c = html[j];
    if (quote) {
      if (c === quote) quote = '';
    } else if (c === '"' || c === "'") {
      quote = c;
    } else if (c === '>') {
      return j + 1;
    }
  }
  return html.length;
}

/**
 * The article's top-level pieces, in order: each is one element that closes back to the top level
 * with the text after it (so a piece reads the same wherever it stands). HTML that never returns
 * to the top level (an unclosed element in the draft's own HTML) stays one piece to its end.
 */
export function splitTopLevel(html: string): string[] {
  const pieces: string[] = [];
  let start = 0;
  let depth = 0;
  let i = 0;
  let lower: string | undefined;
  /** An element has just closed at the top level: the next tag there starts a new piece. */
  let closed = false;
  const boundary = () => {
    closed = true;
  };
  while (i < html.length) {
    const lt = html.indexOf('<', i);
    if (lt < 0) break;
    const next = html[lt + 1];
    const startsTag = next === '!' || next === '?' || next === '/' || (next !== undefined && NAME_START.test(next));
    if (closed && depth === 0 && startsTag) {
      pieces.push(html.slice(start, lt));
      start = lt;
      closed = false;
    }
    if (html.startsWith('<!--', lt)) {
      const close = html.indexOf('-->', lt + 4);
      i = close < 0 ? html.length : close + 3;
    } else if (next === '/' && NAME_START.test(html[lt + 2] ?? '')) {
      i = tagEnd(html, lt);
      if (depth > 0) {
        depth -= 1;
        if (depth === 0) boundary();
      }
    } else if (next !== undefined && NAME_START.test(next)) {
      const name = NAME.exec(html.slice(lt + 1, lt + 40))![0].toLowerCase();
      i = tagEnd(html, lt);
      // The HTML parser honours "/>" only on foreign elements (inside svg or math, or those themselves).
      const selfClosing = html[i - 2] === '/' && (depth > 0 || name === 'svg' || name === 'math');
      if (RAW_TAGS.has(name)) {
        lower ??= html.toLowerCase();
        const close = lower.indexOf('</' + name, i);
        i = close < 0 ? html.length : tagEnd(html, close);
        if (depth === 0) boundary();
      } else if (VOID_TAGS.has(name) || selfClosing) {
        if (depth === 0) boundary();
      } else {
        depth += 1;
      }
    } else if (next === '!' || next === '?') {
      i = tagEnd(html, lt);
    } else {
      i = lt + 1;
    }
  }
  if (start < html.length) pieces.push(html.slice(start));
  return pieces;
}

const LINE_MARK = / data-line="(\d+)"/g;

/** The article as chunks whose keys do not change when lines above them were added or removed. */
export function articleChunks(html: string): ArticleChunk[] {
  return splitTopLevel(html).map((piece) => {
    LINE_MARK.lastIndex = 0;
    const first = LINE_MARK.exec(piece);
    if (!first) return { key: piece, base: 0 };
    const base = Number(first[1]);
    return { key: piece.replace(LINE_MARK, (_m, n: string) => ` data-line="${Number(n) - base}"`), base };
  });
}

function shiftLines(marks: readonly LineMark[], delta: number) {
  if (!delta) return;
  for (const m of marks) m.el.setAttribute('data-line', String(Number(m.el.getAttribute('data-line')) + delta));
}

function built(chunk: ArticleChunk, nodes: Node[]): ShownChunk {
  const marks = lineMarksOf(nodes);
  shiftLines(marks, chunk.base);
  return { ...chunk, nodes, marks };
}

function build(doc: Document, chunk: ArticleChunk): ShownChunk {
  return built(chunk, previewSafeNodes(doc, chunk.key));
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
  if (prepare) for (const b of built) prepare(b.nodes);
  return built;
}

function buildAll(doc: Document, chunks: readonly ArticleChunk[]): ShownChunk[] {
  if (chunks.length < BATCH_MIN) return chunks.map((c) => build(doc, c));
  const groups: Node[][] = [[]];
  for (const node of previewSafeNodes(doc, chunks.map((c) => c.key).join(SPLIT))) {
    if (isSplit(node)) groups.push([]);
    else groups[groups.length - 1].push(node);
  }
  // A mark that the draft itself wrote, or one the parser moved inside an element, leaves the
  // pieces unknown: build them one by one.
  if (groups.length !== chunks.length) return chunks.map((c) => build(doc, c));
  return chunks.map((c, i) => built(c, groups[i]));
}

/**
 * Brings the container from the chunks it shows to the next ones: chunks equal at the start and
 * at the end stay (their line marks renumbered when they moved), the rest is sanitised and built
 * anew. Gives the chunks now shown.
 *
 * With `maxFresh`, at most that many new chunks are built, the first ones in order: the container
 * then shows the unchanged start, those chunks and the unchanged end, and the same call again
 * with what it gave goes on from there, until it gives as many chunks as `next` holds.
 *
 * `prepare`, when given, sees the nodes of the chunks built anew before they are inserted.
 */
export function patchArticle(
  container: Element,
  shown: readonly ShownChunk[],
  next: readonly ArticleChunk[],
  maxFresh = Infinity,
  prepare?: (nodes: readonly Node[]) => void,
): ShownChunk[] {
  const doc = container.ownerDocument;
  let head = 0;
  const max = Math.min(shown.length, next.length);
  while (head < max && shown[head].key === next[head].key) head++;
  let tail = 0;
  while (tail < max - head && shown[shown.length - 1 - tail].key === next[next.length - 1 - tail].key) tail++;
  const freshEnd = Math.min(next.length - tail, head + Math.max(0, maxFresh));

  const result: ShownChunk[] = [];
  const keep = (old: ShownChunk, chunk: ArticleChunk) => {
    shiftLines(old.marks, chunk.base - old.base);
    result.push({ ...chunk, nodes: old.nodes, marks: old.marks });
  };
  for (let i = 0; i < head; i++) keep(shown[i], next[i]);

  for (let i = head; i < shown.length - tail; i++) for (const node of shown[i].nodes) node.parentNode?.removeChild(node);
  let before: Node | null = null;
  for (let i = shown.length - tail; i < shown.length && !before; i++) before = shown[i].nodes[0] ?? null;
  const fresh = doc.createDocumentFragment();
  for (const piece of buildChunks(doc, next.slice(head, freshEnd), prepare)) {
    for (const node of piece.nodes) fresh.appendChild(node);
    result.push(piece);
  }
  container.insertBefore(fresh, before && before.parentNode === container ? before : null);

  for (let i = 0; i < tail; i++) keep(shown[shown.length - tail + i], next[next.length - tail + i]);
  return result;
}

/**
 * Where `shown`, as `patchArticle` left it with a limit, still lacks chunks of `next`: the index in
 * `next` from which chunks are missing, the index after the last missing one, and how many chunks
 * at the end of `shown` stand for the chunks of `next` after that.
 */
export function missingChunks(
  shown: readonly ShownChunk[],
  next: readonly ArticleChunk[],
): { from: number; to: number; tail: number } {
  let head = 0;
  const max = Math.min(shown.length, next.length);
  while (head < max && shown[head].key === next[head].key) head++;
  let tail = 0;
  while (tail < max - head && shown[shown.length - 1 - tail].key === next[next.length - 1 - tail].key) tail++;
  return { from: head, to: next.length - tail, tail };
}
