// What the render worker sends for a long draft is mostly what it sent the time before: an edit
// changes a few blocks of an article that runs to tens of megabytes. Copying all of it across to
// the page costs the page's thread about a second per render, so the worker sends what changed
// against its previous answer and the page rebuilds the rest from its copy of that answer.
import { chunkHtml, keptAsWritten, RELATIVE_LINE, type ArticleChunk, type ArticleSplit } from './articleChunks';
import { stripArticleTitle } from './title';

/** A string as the one before with its middle replaced: `head` and `tail` characters kept. */
export interface StringEdit {
  head: number;
  tail: number;
  middle: string;
}

/** A split as the one before with the chunks between `head` and `tail` replaced, every base anew. */
export interface SplitEdit {
  title: string;
  head: number;
  tail: number;
  fresh: ArticleChunk[];
  /**
   * When the chunks between keep their number: the index of each of `fresh` in the new split, the
   * chunks between them kept from the one before at the same index. Null: `fresh` is all of them.
   */
  at: Int32Array | null;
  /**
   * The base of every chunk of the new split, in order; null when the chunks kept at the start
   * keep theirs and those kept at the end moved by `shift` (their base of 0 staying 0), as an
   * edit most often leaves them.
   */
  bases: Float64Array | null;
  shift: number;
}

/** The base a chunk kept at the end has after a shift by `shift`. */
const shifted = (base: number, shift: number) => (base === 0 ? 0 : base + shift);

const BLOCK = 4096;

/** The length of the common start of `a` and `b`. */
function commonHead(a: string, b: string): number {
  const max = Math.min(a.length, b.length);
  let i = 0;
  // Whole blocks compared at once, then the characters of the first block that differs.
  while (i + BLOCK <= max && a.slice(i, i + BLOCK) === b.slice(i, i + BLOCK)) i += BLOCK;
  while (i < max && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

/** The length of the common end of `a` and `b`, leaving their first `head` characters alone. */
function commonTail(a: string, b: string, head: number): number {
  const max = Math.min(a.length, b.length) - head;
  let n = 0;
  while (n + BLOCK <= max && a.slice(a.length - n - BLOCK, a.length - n) === b.slice(b.length - n - BLOCK, b.length - n))
    n += BLOCK;
  while (n < max && a.charCodeAt(a.length - 1 - n) === b.charCodeAt(b.length - 1 - n)) n++;
  return n;
}

export function stringEdit(prev: string | null, next: string): StringEdit {
  if (prev === null) return { head: 0, tail: 0, middle: next };
  const head = commonHead(prev, next);
  const tail = commonTail(prev, next, head);
  return { head, tail, middle: next.slice(head, next.length - tail) };
}

/** The string `edit` makes of `prev`. */
export function applyStringEdit(prev: string, edit: StringEdit): string {
  return prev.slice(0, edit.head) + edit.middle + prev.slice(prev.length - edit.tail);
}

export function splitEdit(prev: ArticleSplit | null, next: ArticleSplit): SplitEdit {
  const was = prev?.chunks ?? [];
  const now = next.chunks;
  const max = Math.min(was.length, now.length);
  let head = 0;
  while (head < max && was[head].key === now[head].key) head++;
  let tail = 0;
  while (tail < max - head && was[was.length - 1 - tail].key === now[now.length - 1 - tail].key) tail++;
  const shift = tail ? now[now.length - tail].base - was[was.length - tail].base : 0;
  let moved = true;
  for (let i = 0; i < head && moved; i++) moved = was[i].base === now[i].base;
  for (let j = 1; j <= tail && moved; j++) moved = now[now.length - j].base === shifted(was[was.length - j].base, shift);
  // The same number of chunks between: only the changed ones cross (coloured code arriving changes
  // the code blocks of a long article, and the rest between them stays).
  let at: Int32Array | null = null;
  if (was.length === now.length && head + tail < now.length) {
    const changed: number[] = [];
    for (let i = head; i < now.length - tail; i++) {
      if (was[i].key !== now[i].key) changed.push(i);
      else if (was[i].base !== now[i].base) moved = false;
    }
    if (changed.length < now.length - tail - head) at = Int32Array.from(changed);
  }
  return {
    title: next.title,
    head,
    tail,
    fresh: at ? Array.from(at, (i) => now[i]) : now.slice(head, now.length - tail),
    at,
    bases: moved ? null : Float64Array.from(now, (c) => c.base),
    shift: moved ? shift : 0,
  };
}

export function applySplitEdit(prev: ArticleSplit | null, edit: SplitEdit): ArticleSplit {
  const was = prev?.chunks ?? [];
  const { head, tail, fresh, at, bases, shift } = edit;
  const count = at ? was.length : head + fresh.length + tail;
  const chunks: ArticleChunk[] = new Array<ArticleChunk>(count);
  // A chunk whose base stayed is taken as it is: most of a long article, on most edits.
  const kept = (old: ArticleChunk, base: number) => (old.base === base ? old : { key: old.key, base });
  for (let i = 0; i < head; i++) chunks[i] = bases ? kept(was[i], bases[i]) : was[i];
  if (at) {
    for (let i = head; i < count - tail; i++) chunks[i] = bases ? kept(was[i], bases[i]) : was[i];
    for (let k = 0; k < fresh.length; k++) chunks[at[k]] = fresh[k];
  } else for (let i = 0; i < fresh.length; i++) chunks[head + i] = fresh[i];
  for (let j = 0; j < tail; j++) {
    const i = count - tail + j;
    const old = was[was.length - tail + j];
    chunks[i] = kept(old, bases ? bases[i] : shifted(old.base, shift));
  }
  return { title: edit.title, chunks };
}

/** Parts kept beyond this are joined into one string again. */
const MAX_PARTS = 32;

/**
 * A long string kept as the parts it was put together from. Taking a part of a string that was
 * itself put together first copies the whole of it into one; taking parts of its parts copies
 * nothing, so the page never copies an article of tens of megabytes to change a line of it.
 */
export interface StringParts {
  parts: string[];
  /** The parts put together, without copying them. */
  whole: string;
}

export function partsOf(whole: string): StringParts {
  return { parts: [whole], whole };
}

/** The characters `from` to `to` of the parts, as parts of their own. */
function partsBetween(parts: readonly string[], from: number, to: number): string[] {
  const out: string[] = [];
  let at = 0;
  for (const part of parts) {
    const end = at + part.length;
    if (end > from && at < to) out.push(part.slice(Math.max(0, from - at), Math.min(part.length, to - at)));
    at = end;
    if (at >= to) break;
  }
  return out;
}

export function applyStringEditToParts(prev: StringParts | null, edit: StringEdit): StringParts {
  if (prev === null) return partsOf(edit.middle);
  const length = prev.whole.length;
  let parts = [...partsBetween(prev.parts, 0, edit.head), edit.middle, ...partsBetween(prev.parts, length - edit.tail, length)];
  parts = parts.filter((p) => p.length > 0);
  if (parts.length > MAX_PARTS) parts = [parts.join('')];
  let whole = '';
  for (const part of parts) whole += part;
  return { parts, whole };
}

/**
 * Where the title heading stood in the body: the pieces of the body's split leave it out, and put
 * back there they give the body again.
 */
export interface BodyFrame {
  at: number;
  title: string;
}

const RELATIVE_MARK = new RegExp(` data-line="${RELATIVE_LINE}(-?\\d+)"`, 'g');

/** The body that `split` was cut from, its title put back as `frame` says. */
export function bodyOf(split: ArticleSplit, frame: BodyFrame): string {
  let article = '';
  for (const { key, base } of split.chunks)
    article += keptAsWritten(key)
      ? chunkHtml(key)
      : key.replace(RELATIVE_MARK, (_m, n: string) => ` data-line="${Number(n) + base}"`);
  return article.slice(0, frame.at) + frame.title + article.slice(frame.at);
}

/**
 * How `body` is put together again from `split`, its pieces: null when they do not give it back
 * exactly (line marks of the draft's own HTML that do not read back as they were written).
 */
export function bodyFrame(body: string, split: ArticleSplit): BodyFrame | null {
  const article = split.title ? stripArticleTitle(body) : body;
  const at = commonHead(body, article);
  const frame = { at, title: body.slice(at, at + body.length - article.length) };
  return bodyOf(split, frame) === body ? frame : null;
}
