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

/** Pieces per group at least (a group closes at the next piece that may start one). */
export const GROUP_SIZE = 256;
/**
 * Elements, the pieces' own and all inside them, after which a group closes at the next piece that
 * may start one even with fewer pieces: a group that comes into view is styled and laid out whole,
 * and pieces of thousands of elements each (long lists, tables) would make that seconds' work.
 */
export const GROUP_WEIGHT = 2000;
/** A group of more pieces or elements than this many times its bounds is split again. */
const GROUP_MAX_TIMES = 3;

/** How large the groups of a container are: pieces and elements after which one closes. */
export interface GroupBounds {
  size: number;
  weight: number;
}
const DEFAULT_BOUNDS: GroupBounds = { size: GROUP_SIZE, weight: GROUP_WEIGHT };
/** The group bounds of each grouped container. */
const sizes = new WeakMap<Element, GroupBounds>();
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

/** Elements of `node`, itself and all inside it (a text node none). */
function weightOf(node: Node): number {
  return node.nodeType === 1 ? 1 + (node as Element).getElementsByTagName('*').length : 0;
}

/**
 * Puts `nodes` in order into `first` (already in place) and, once it holds enough, into new groups
 * that follow it, each opened at a piece that may start one. Gives the new groups, not inserted.
 */
function pack(first: Element, nodes: readonly Node[], bounds: GroupBounds): Element[] {
  const doc = first.ownerDocument;
  const made: Element[] = [];
  let current = first;
  let count = current.childElementCount;
  let weight = count ? weightOf(current) - 1 : 0;
  let run = doc.createDocumentFragment();
  for (const node of nodes) {
    const w = weightOf(node);
    if (w && (count >= bounds.size || weight >= bounds.weight) && mayStartGroup(node as Element)) {
      current.appendChild(run);
      current = newGroup(doc);
      made.push(current);
      count = 0;
      weight = 0;
      run = doc.createDocumentFragment();
    }
    run.appendChild(node);
    if (w) count++;
    weight += w;
  }
  current.appendChild(run);
  return made;
}

/** Splits `group` when it grew too long, moving the rest of it into new groups after it. */
function splitIfLong(group: Element, bounds: GroupBounds): void {
  const long = group.childElementCount > bounds.size * GROUP_MAX_TIMES || weightOf(group) - 1 > bounds.weight * GROUP_MAX_TIMES;
  if (!long) return;
  const rest = Array.from(group.childNodes);
  group.textContent = '';
  const made = pack(group, rest, bounds);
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
  splitIfLong(group, sizes.get(container) ?? DEFAULT_BOUNDS);
  noteSize(group);
}

/** Whether `group` holding `nodes` as well stays short enough to be kept whole. */
function fitsIn(group: Element, nodes: readonly Node[], bounds: GroupBounds): boolean {
  let count = group.childElementCount;
  let weight = weightOf(group) - 1;
  for (const node of nodes) {
    const w = weightOf(node);
    if (w) count++;
    weight += w;
  }
  return count <= bounds.size * GROUP_MAX_TIMES && weight <= bounds.weight * GROUP_MAX_TIMES;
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
  if (before && fitsIn(group, nodes, sizes.get(container) ?? DEFAULT_BOUNDS)) {
    // The pieces around stay where they are: moving them out and back would make the engine style
    // and lay out the whole group again.
    const run = doc.createDocumentFragment();
    for (const node of nodes) run.appendChild(node);
    group.insertBefore(run, before);
    mend(container, group);
    return;
  }
  // What stood after the insertion point in its group follows the new pieces.
  const after: Node[] = [];
  for (let n = before; n; n = n.nextSibling) after.push(n);
  for (const n of after) group.removeChild(n);
  const made = pack(group, [...nodes, ...after], sizes.get(container) ?? DEFAULT_BOUNDS);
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

/**
 * Switches `container` to pieces in groups closing after `bounds` (pieces, elements), or plain ones;
 * it must be empty.
 */
export function setGrouped(container: Element, grouped: boolean, bounds: Partial<GroupBounds> = {}): void {
  container.toggleAttribute(GROUPED_ATTR, grouped);
  if (grouped) sizes.set(container, { ...DEFAULT_BOUNDS, ...bounds });
  else sizes.delete(container);
}
