import { describe, expect, it, vi } from 'vitest';

// A DOMPurify that passes HTML through unchanged, as it does on DOMs that skip the children of a
// removed node: the sanitiser must notice on its sample and fail closed.
vi.mock('dompurify', () => ({
  default: () => ({ isSupported: true, addHook: () => {}, sanitize: (html: string) => html }),
}));

describe('previewSafeHtml on a DOM that cannot sanitise', () => {
  it('returns the HTML escaped, so nothing of it runs', async () => {
    const { previewSafeHtml } = await import('./sanitize');
    expect(previewSafeHtml('<p><img src="x" onerror="alert(1)"></p>')).toBe(
      '&lt;p&gt;&lt;img src=&quot;x&quot; onerror=&quot;alert(1)&quot;&gt;&lt;/p&gt;',
    );
  });

  it('gives the HTML as one text node, so nothing of it runs', async () => {
    const { previewSafeNodes } = await import('./sanitize');
    const html = '<p><img src="x" onerror="alert(1)"></p>';
    const doc = { createTextNode: (text: string) => ({ nodeType: 3, textContent: text }) } as unknown as Document;
    const nodes = previewSafeNodes(doc, html);
    expect(nodes.map((n) => [n.nodeType, n.textContent])).toEqual([[3, html]]);
  });
});
