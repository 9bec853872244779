// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderArticle } from '../render';
import { sampleArticle } from '../vault';
import { articleChunks, patchArticle } from './articlePatch';
import { DEFERRED_ATTR, deferLayout, undeferLayout, undeferSlice } from './deferredLayout';
import { collectLineAnchors } from './scrollMapping';

afterEach(() => vi.restoreAllMocks());

const fill = (html: string, prepare?: (nodes: readonly Node[]) => void) => {
  const box = document.createElement('div');
  patchArticle(box, [], articleChunks(html), Infinity, prepare);
  return box;
};

describe('deferred layout marks', () => {
  it('come off to leave the article exactly as a plain fill, the draft’s own marks kept', () => {
    const body = renderArticle(sampleArticle).body + `<div ${DEFERRED_ATTR}="own">d</div>\n<p>x</p>`;
    const marked: Element[] = [];
    const box = fill(body, (nodes) => deferLayout(nodes, marked));
    const plain = fill(body);
    expect(box.children.length).toBe(plain.children.length);
    // Every element piece is marked except the one that carried the attribute already.
    expect(marked).toHaveLength(box.children.length - 1);
    expect(marked.every((el) => el.parentNode === box)).toBe(true);
    expect(undeferLayout(marked, 0, 3)).toBe(3);
    expect(box.querySelectorAll(`[${DEFERRED_ATTR}=""]`)).toHaveLength(marked.length - 3);
    expect(undeferLayout(marked, 3, Infinity)).toBe(marked.length);
    expect(box.innerHTML).toBe(plain.innerHTML);
  });
});

describe('collectLineAnchors over deferred pieces', () => {
  it('measures a deferred piece once, at its first line, and nothing inside it', () => {
    const scroller = document.createElement('div');
    scroller.innerHTML =
      '<p data-line="0">a</p>' +
      `<ul data-line="2" ${DEFERRED_ATTR}><li data-line="2">b</li><li data-line="3"><p data-line="3">c</p></li></ul>` +
      `<section ${DEFERRED_ATTR}><pre data-line="6">d</pre><p data-line="9">e</p></section>` +
      '<ol data-line="12"><li data-line="12">f</li><li data-line="13">g</li></ol>';
    const measured: string[] = [];
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      if (this !== scroller) measured.push(this.tagName + (this.getAttribute('data-line') ?? ''));
      const top = this === scroller ? 0 : measured.length * 100;
      return { top } as DOMRect;
    });
    expect(collectLineAnchors(scroller).map((a) => a.line)).toEqual([0, 2, 6, 12, 13]);
    expect(measured).toEqual(['P0', 'UL2', 'SECTION', 'OL12', 'LI13']);
  });
});

describe('undeferSlice', () => {
  it.each([
    [10, 250],
    [4000, 250],
    [8000, 500],
    [66_000, 4125],
  ])('takes the marks of %i pieces off %i a frame', (total, slice) => {
    expect(undeferSlice(total)).toBe(slice);
    expect(Math.ceil(total / slice)).toBeLessThanOrEqual(16);
  });
});
