// A very long article's pieces are kept under a few hundred plain group elements instead of as
// tens of thousands of siblings: an edit then dirties one group, and the engine lays out, paints and
// styles only the groups near the view (the stylesheet gives each group `content-visibility: auto`).
// That containment keeps margins inside a group, so a group only ever starts at a piece whose top
// edge has no margin to collapse with the piece before it: there the gap is the same either way,
// and the article, where it is laid out, looks exactly as it does ungrouped.

/** The attribute of a group element. */
export const GROUP_ATTR = 'data-preview-group';
/** The attribute on the article container while its pieces are grouped. */
export const GROUPED_ATTR = 'data-preview-grouped';
/** The custom property a group carries: how many elements it holds, for its estimated height. */
const PIECES_VAR = '--preview-group-pieces';

/** Elements per group at least (a group closes at the next piece that may start one). */
export const GROUP_SIZE = 256;
/** A group of more elements than this many times its size is split again. */
const GROUP_MAX_TIMES = 3;
/** The group size of each grouped container. */
const sizes = new WeakMap<Element, number>();
/** Articles of this many pieces or more are grouped; back to plain below half of it. */
export const GROUPED_MIN = 2000;

/** Whether an article of `pieces` pieces is to be grouped, the container grouped now or not. */
export function wantsGroups(pieces: number, groupedNow: boolean): boolean {
  return pieces >= (groupedNow ? GROUPED_MIN / 2 : GROUPED_MIN);
}

export function isGrouped(container: Element): boolean {
  return sizes.has(container);
}

/** Whether `node` is one of the groups of `container`. */
function isGroupOf(node: Node | null, container: Element): node is Element {
  return !!node && node.parentNode === container && node.nodeType === 1 && (node as Element).hasAttribute(GROUP_ATTR);
}

/** The group of `container` that holds `node`, or null. */
function groupOf(node: Node | null, container: Element): Element | null {
  const parent = node?.parentNode ?? null;
  return isGroupOf(parent, container) ? parent : null;
}

/**
 * Whether a group may start at `el`: a paragraph with no top margin whose first content is text,
 * so that no margin of it or inside it collapses with what stands before it.
 */
export function mayStartGroup(el: Element): boolean {
  if (el.nodeName !== 'P') return false;
  // The renderer writes every block's margins inline; the stylesheet gives paragraphs none of its own.
  const style = (el as HTMLElement).style;
  if (!style || !/^0(px)?$/.test(style.marginTop) || style.display || style.float || style.position) return false;
  const first = el.firstChild;
  return !!first && first.nodeType === 3 && /\S/.test(first.nodeValue ?? '');
}

function newGroup(doc: Document): Element {
  const g = doc.createElement('div');
  g.setAttribute(GROUP_ATTR, '');
  return g;
}

function noteSize(group: Element): void {
  (group as HTMLElement).style?.setProperty(PIECES_VAR, String(group.childElementCount));
}

/**
 * Puts `nodes` in order into `first` (already in place) and, once it holds enough, into new groups
 * that follow it, each opened at a piece that may start one. Gives the new groups, not inserted.
 */
function pack(first: Element, nodes: readonly Node[], size: number): Element[] {
  const doc = first.ownerDocument;
  const made: Element[] = [];
  let current = first;
  let count = current.childElementCount;
  let run = doc.createDocumentFragment();
  for (const node of nodes) {
    if (node.nodeType === 1 && count >= size && mayStartGroup(node as Element)) {
      current.appendChild(run);
      current = newGroup(doc);
      made.push(current);
      count = 0;
      run = doc.createDocumentFragment();
    }
    run.appendChild(node);
    if (node.nodeType === 1) count++;
  }
  current.appendChild(run);
  return made;
}

/** Splits `group` when it grew too long, moving the rest of it into new groups after it. */
function splitIfLong(group: Element, size: number): void {
  if (group.childElementCount <= size * GROUP_MAX_TIMES) return;
  const rest = Array.from(group.childNodes);
  group.textContent = '';
  const made = pack(group, rest, size);
  group.after(...made);
  noteSize(group);
  made.forEach(noteSize);
}

/**
 * Brings a group that a patch touched back in shape: an empty one goes, one that no longer starts
 * at a piece that may start a group joins the one before it, a long one is split.
 */
function mend(container: Element, group: Element): void {
  if (group.parentNode !== container) return;
  if (!group.firstChild) {
    group.remove();
    return;
  }
  const prev = group.previousElementSibling;
  const first = group.firstElementChild;
  if (isGroupOf(prev, container) && (!first || !mayStartGroup(first))) {
    prev.append(...Array.from(group.childNodes));
    group.remove();
    group = prev;
  }
  splitIfLong(group, sizes.get(container) ?? GROUP_SIZE);
  noteSize(group);
}

/**
 * Inserts `nodes` (pieces in order) into the grouped `container` where they belong: before `before`
 * (a node of a later piece, in its group), or at the end of the article when it is null.
 */
export function insertGrouped(container: Element, nodes: readonly Node[], before: Node | null): void {
  if (!nodes.length) return;
  const doc = container.ownerDocument;
  let group = groupOf(before, container);
  if (!group) before = null;
  if (!group) {
    const last = container.lastElementChild;
    group = isGroupOf(last, container) ? last : null;
  }
  if (!group) {
    group = newGroup(doc);
    container.appendChild(group);
  }
  // What stood after the insertion point in its group follows the new pieces.
  const after: Node[] = [];
  for (let n = before; n; n = n.nextSibling) after.push(n);
  for (const n of after) group.removeChild(n);
  const made = pack(group, [...nodes, ...after], sizes.get(container) ?? GROUP_SIZE);
  group.after(...made);
  mend(container, group);
  made.forEach(noteSize);
}

/** The groups of `container` that held `removed` nodes, noted before they were taken out. */
export function groupsOf(container: Element, removed: readonly Node[]): Set<Element> {
  const out = new Set<Element>();
  for (const node of removed) {
    const g = groupOf(node, container);
    if (g) out.add(g);
  }
  return out;
}

/** Mends the groups that lost pieces. */
export function mendGroups(container: Element, groups: Iterable<Element>): void {
  for (const g of groups) mend(container, g);
}

/** Switches `container` to pieces in groups of about `size` elements, or plain ones; it must be empty. */
export function setGrouped(container: Element, grouped: boolean, size = GROUP_SIZE): void {
  container.toggleAttribute(GROUPED_ATTR, grouped);
  if (grouped) sizes.set(container, size);
  else sizes.delete(container);
}
