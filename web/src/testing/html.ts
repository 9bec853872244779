// Helpers for the renderer's tests: read rendered HTML back as elements and style maps.

export function parseHtml(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
}

/** The declarations of an element's style attribute, as written (no CSS normalisation). */
export function styleOf(el: Element | null | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  const raw = el?.getAttribute('style') ?? '';
  for (const decl of raw.split(';')) {
    const i = decl.indexOf(':');
    if (i > 0) out[decl.slice(0, i)] = decl.slice(i + 1);
  }
  return out;
}

export function first(root: ParentNode, selector: string): Element {
  const el = root.querySelector(selector);
  if (!el) throw new Error('no element for ' + selector);
  return el;
}
