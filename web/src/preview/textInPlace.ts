// A key typed in a long paragraph changes the text of one of its runs. Putting the run's freshly
// built nodes in place of the old ones makes the engine collect and shape the whole paragraph's
// text again; changing the old text node's data where it differs lets it update what it holds of
// the paragraph's text and reshape around the change alone, about a third of the layout.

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
