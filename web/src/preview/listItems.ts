// Lists as the WeChat editor keeps them: it re-flows a list item's loose inline run and drops
// hanging indents, so each item's leading inline content goes into a section of its own.

const BLOCK_TAGS = new Set(['P', 'DIV', 'SECTION', 'OL', 'UL', 'TABLE', 'BLOCKQUOTE', 'PRE', 'HR']);

function isElement(node: Node): node is HTMLElement {
  return node.nodeType === 1;
}

/** The paragraph of a tight list item, drawn inline after the item's marker. */
function isInlineParagraph(node: Node): node is HTMLElement {
  return isElement(node) && node.tagName === 'P' && node.style.display === 'inline';
}

/** The bullet or number the renderer draws itself for lists with a theme-defined marker. */
function isDrawnMarker(node: Node): boolean {
  return isElement(node) && node.tagName === 'SPAN' && node.style.display === 'inline-block' && node.style.width !== '';
}

/** The item's leading inline run, with inline paragraphs unwrapped into the item. */
function leadingRun(li: HTMLElement): Node[] {
  const run: Node[] = [];
  let node = li.firstChild;
  while (node) {
    const next: ChildNode | null = node.nextSibling;
    if (isInlineParagraph(node)) {
      const children = Array.from(node.childNodes);
      for (const child of children) li.insertBefore(child, node);
      li.removeChild(node);
      run.push(...children);
    } else if (isElement(node) && BLOCK_TAGS.has(node.tagName)) {
      break;
    } else {
      run.push(node);
    }
    node = next;
  }
  return run;
}

/**
 * Wraps the leading inline content of every list item in a `section`. Items with a drawn marker
 * lose the marker and their hanging indent, and their list shows its own markers again, since the
 * WeChat editor would not keep the drawn one beside the text.
 */
export function rewriteListItems(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const markedLists = new Set<HTMLElement>();
  for (const li of Array.from(doc.querySelectorAll('li'))) {
    const run = leadingRun(li);
    const markers = run.filter(isDrawnMarker);
    const content = run.filter((node) => !markers.includes(node));
    if (content.length === 0 || content.every((node) => (node.textContent ?? '').trim() === '')) continue;
    const section = doc.createElement('section');
    li.insertBefore(section, run[0]);
    for (const node of content) section.appendChild(node);
    li.style.removeProperty('text-indent');
    if (markers.length > 0) {
      for (const marker of markers) marker.parentNode?.removeChild(marker);
      if (li.parentElement) markedLists.add(li.parentElement);
    }
  }
  for (const list of markedLists) list.style.removeProperty('list-style');
  return doc.body.innerHTML;
}
