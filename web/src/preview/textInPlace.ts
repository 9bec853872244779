// A key typed in a long paragraph changes the text of one of its runs. Putting the run's freshly
// built nodes in place of the old ones makes the engine collect and shape the whole paragraph's
// text again; changing the old text node's data where it differs lets it update what it holds of
// the paragraph's text and reshape around the change alone, about a third of the layout. The same
// holds for any node taken out or put in: where runs of plain text merge or split at their edges
// (a line split off the paragraph's start moves where its first run may end), the old text nodes
// are kept and shared out among the new runs.

/** Characters the two strings share at their start, and at their end after those. */
function sharedEnds(a: string, b: string): { start: number; end: number } {
  const max = Math.min(a.length, b.length);
  let start = 0;
  while (start < max && a.charCodeAt(start) === b.charCodeAt(start)) start++;
  let end = 0;
  while (end < max - start && a.charCodeAt(a.length - 1 - end) === b.charCodeAt(b.length - 1 - end)) end++;
  return { start, end };
}

/** Whether `old` can be brought to show what `fresh` shows by changing the data of its text nodes. */
function textOnlyDiffers(old: readonly Node[], fresh: readonly Node[]): boolean {
  if (old.length !== fresh.length) return false;
  for (let i = 0; i < old.length; i++) {
    const a = old[i];
    const b = fresh[i];
    if (a.nodeType !== b.nodeType) return false;
    if (a.nodeType !== Node.TEXT_NODE && !a.isEqualNode(b)) return false;
  }
  return true;
}

/**
 * Brings the nodes `old` to what the nodes `fresh` (built for the same place, not inserted) show by
 * changing the text of the old text nodes where it differs; gives false, changing nothing, when the
 * nodes differ in anything else.
 */
export function patchTextInPlace(old: readonly Node[], fresh: readonly Node[]): boolean {
  if (!textOnlyDiffers(old, fresh)) return false;
  for (let i = 0; i < old.length; i++) {
    const a = old[i] as CharacterData;
    if (a.nodeType !== Node.TEXT_NODE) continue;
    const was = a.data;
    const now = (fresh[i] as CharacterData).data;
    if (was === now) continue;
    const { start, end } = sharedEnds(was, now);
    a.replaceData(start, was.length - start - end, now.slice(start, now.length - end));
  }
  return true;
}

/**
 * Brings the groups of text nodes `old` (consecutive in one element) to show the text of the built
 * groups `fresh` by changing the data of the old nodes only, and gives the old nodes shared out in
 * order among the fresh groups, each group's text then that of its fresh one: the text the change
 * took out or put in is changed where it was, and where as many runs of one node each as nodes
 * remain, the text that crossed their edges moves from node to node. Null, changing nothing, where a
 * node is not text or where the runs fall otherwise; a node whose text went whole is taken out.
 */
export function patchTextGroups(old: readonly (readonly Node[])[], fresh: readonly (readonly Node[])[]): Node[][] | null {
  const nodes = old.flat();
  if (nodes.length === 0 || !nodes.every(isText) || !fresh.every((g) => g.every(isText))) return null;
  const was = nodes.map((n) => (n as CharacterData).data);
  const wanted = fresh.map((g) => g.map((n) => (n as CharacterData).data).join(''));
  const before = was.join('');
  const after = wanted.join('');
  const { start, end } = sharedEnds(before, after);
  const cutEnd = before.length - end;
  const put = after.slice(start, after.length - end);
  // Each node's text after the change: the removed range taken out of every node it covers, the
  // new text put in the node where the range starts (the last one when it starts at the very end).
  const now: string[] = [];
  let pos = 0;
  for (let k = 0; k < was.length; k++) {
    const text = was[k];
    const from = Math.max(0, start - pos);
    const to = Math.min(text.length, cutEnd - pos);
    const holds = (start >= pos && start < pos + text.length) || (start === before.length && k === was.length - 1);
    now.push(
      from <= to || holds
        ? text.slice(0, Math.min(from, text.length)) + (holds ? put : '') + text.slice(Math.max(to, from))
        : text,
    );
    pos += text.length;
  }
  // A node whose text the change took out whole goes.
  const kept = nodes.filter((_, i) => now[i].length > 0);
  const keptWas = was.filter((_, i) => now[i].length > 0);
  const keptNow = now.filter((t) => t.length > 0);
  if (kept.length === 0) return null;
  const groups = shareOut(kept, keptNow, wanted);
  // As many runs as nodes, their edges moved: the text that crossed an edge goes over as well.
  const moved = !groups && kept.length === fresh.length && fresh.every((g) => g.length === 1);
  if (!groups && !moved) return null;
  for (let i = 0; i < nodes.length; i++) if (now[i].length === 0) nodes[i].parentNode?.removeChild(nodes[i]);
  for (let i = 0; i < kept.length; i++) {
    edit(kept[i] as CharacterData, keptWas[i], keptNow[i]);
    if (moved) edit(kept[i] as CharacterData, keptNow[i], wanted[i]);
  }
  return groups ?? kept.map((n) => [n]);
}

/** The nodes, whose texts are `texts`, in consecutive groups whose texts are `wanted`; null where they do not fall so. */
function shareOut(nodes: readonly Node[], texts: readonly string[], wanted: readonly string[]): Node[][] | null {
  const groups: Node[][] = [];
  let k = 0;
  for (const text of wanted) {
    const group: Node[] = [];
    let got = '';
    while (got.length < text.length && k < texts.length) {
      got += texts[k];
      group.push(nodes[k++]);
    }
    if (got !== text) return null;
    groups.push(group);
  }
  return k === texts.length ? groups : null;
}

/** Changes the data of `node`, now `was`, to `now`, in one replacement of what differs. */
function edit(node: CharacterData, was: string, now: string): void {
  if (was === now) return;
  const { start, end } = sharedEnds(was, now);
  node.replaceData(start, was.length - start - end, now.slice(start, now.length - end));
}

function isText(node: Node): boolean {
  return node.nodeType === Node.TEXT_NODE;
}
