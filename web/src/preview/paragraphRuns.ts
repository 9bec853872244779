// A long paragraph reaches the preview as its element, empty, followed by runs of its child nodes
// (each built from the paragraph written with that run alone). The element stands among the
// article's pieces; a run's nodes go inside it, where the run stands among its own, so that the
// paragraph is laid out as one and a key rebuilds the run it fell in.
import { chunkHtml, isParagraphRun, type ArticleChunk } from '../render';

/** A chunk as the preview holds it: its nodes, which for a run are inside its paragraph element. */
interface Placed extends ArticleChunk {
  nodes: Node[];
}

export function isRun(chunk: ArticleChunk): boolean {
  return isParagraphRun(chunkHtml(chunk.key));
}

/** A run's nodes from its parsed paragraph: the paragraph's children. */
export function runNodes(nodes: Node[]): Node[] {
  return nodes.length === 1 && nodes[0].nodeName === 'P' ? Array.from(nodes[0].childNodes) : nodes;
}

function lastParagraph(nodes: readonly Node[]): Element | null {
  const last = nodes[nodes.length - 1];
  return last && last.nodeName === 'P' ? (last as Element) : null;
}

/**
 * The paragraph element a run after `chunks[end - 1]` goes into: that chunk's own paragraph, or
 * the one its run is in; null when the chunk before is neither.
 */
export function hostBefore(chunks: readonly Placed[], end: number): Element | null {
  for (let i = end - 1; i >= 0; i--) {
    const chunk = chunks[i];
    const run = isRun(chunk);
    if (run && chunk.nodes.length === 0) continue;
    return run ? chunk.nodes[0].parentElement : lastParagraph(chunk.nodes);
  }
  return null;
}

/** Whether every chunk from `from` to `to` is a run. */
export function onlyRuns(chunks: readonly ArticleChunk[], from: number, to: number): boolean {
  for (let i = from; i < to; i++) if (!isRun(chunks[i])) return false;
  return true;
}

/** Puts `nodes` into the paragraph `host`, before `before` when that is in it, else at its end. */
export function putInParagraph(host: Element, nodes: readonly Node[], before: Node | null): void {
  const run = host.ownerDocument.createDocumentFragment();
  for (const node of nodes) run.appendChild(node);
  host.insertBefore(run, before && before.parentNode === host ? before : null);
}

/**
 * Puts the nodes of the built `pieces`, in order, before `before`: the article's own through
 * `insert`, all at once, a run's into the paragraph of the chunk before it (`host` for runs at the
 * start, the paragraph the chunks before them end in).
 */
export function placeChunks(
  pieces: readonly Placed[],
  before: Node | null,
  host: Element | null,
  insert: (nodes: readonly Node[], before: Node | null) => void,
): void {
  const top: Node[] = [];
  let at: Element | null = host;
  for (const piece of pieces) {
    if (isRun(piece) && at) {
      // A paragraph built here is empty yet, and its runs go at its end.
      putInParagraph(at, piece.nodes, at === host ? before : null);
      continue;
    }
    top.push(...piece.nodes);
    at = lastParagraph(piece.nodes);
  }
  insert(top, before);
}
