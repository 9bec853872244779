import { describe, expect, it, vi } from 'vitest';

// The chunk fails to load on the first attempt only.
let failures = 1;
vi.mock('highlight.js/lib/common', async (importOriginal) => {
  if (failures-- > 0) throw new Error('chunk failed');
  return importOriginal();
});

describe('loading the highlighter', () => {
  it('completes after a failed load, leaves code plain, and tries again on the next call', async () => {
    const { loadHighlighter, highlighterReady } = await import('./highlight');
    const { renderArticle } = await import('./renderArticle');
    const md = '```js\nreturn 1\n```';

    await expect(loadHighlighter()).resolves.toBeUndefined();
    expect(highlighterReady()).toBe(false);
    expect(renderArticle(md).body).not.toContain('<span');

    await loadHighlighter();
    expect(highlighterReady()).toBe(true);
    expect(renderArticle(md).body).toContain('<span style="color:');
  });
});
