// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderArticle } from '../render';
import { sampleArticle } from '../vault';
import { articleChunks, patchArticle, type ShownChunk } from './articlePatch';
import { DEFERRED_ATTR, deferLayout, undeferLayout } from './deferredLayout';
import { piecesLineAnchors } from './lineMarks';
import { collectLineAnchors, type LineAnchor } from './scrollMapping';

afterEach(() => vi.restoreAllMocks());

/**
 * A scroller holding a head without marks and the article box, every element at its own offset in
 * the content. The scroller stays where it is in the viewport; its content moves up as it scrolls.
 */
function pane() {
  const scroller = document.createElement('div');
  scroller.innerHTML = '<div class="head"><h1>t</h1></div>';
  const box = document.createElement('div');
  scroller.append(box);
  document.body.append(scroller);
  let scrolled = 0;
  Object.defineProperty(scroller, 'scrollTop', {
    get: () => scrolled,
    set: (value: number) => {
      scrolled = value;
    },
  });
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    if (this === scroller) return { top: -7 } as DOMRect;
    const order = Array.from(scroller.querySelectorAll('*')).indexOf(this);
    return { top: 10 * order + 3 - scrolled } as DOMRect;
  });
  return { scroller, box };
}

const plain = (anchors: readonly LineAnchor[]) => anchors.map(({ line, top }) => ({ line, top }));

// Repeated lines across pieces, unreadable and hand-written marks, a piece of text alone, the
// draft's own deferred mark around marked elements, and a nested list.
const extras =
  '<p data-line="x">u</p>\nloose text\n<div data-line="40"><p data-line="40">same</p></div>\n' +
  `<div ${DEFERRED_ATTR}="own"><p data-line="41">a</p><p data-line="42">b</p></div>\n` +
  '<p data-line="42">again</p>\n<ul data-line="43"><li data-line="43">i<ul><li data-line="44">j</li></ul></li></ul>\n';

describe('piecesLineAnchors', () => {
  it('reads the lines and offsets that walking the scroller reads, through edits and deferred layout', () => {
    const { scroller, box } = pane();
    const body = renderArticle(sampleArticle).body + extras;
    const marked: Element[] = [];
    const defer = (nodes: readonly Node[]) => deferLayout(nodes, marked);
    let shown: ShownChunk[] = patchArticle(box, [], articleChunks(body), Infinity, defer);
    const same = () => expect(plain(piecesLineAnchors(scroller, shown))).toEqual(plain(collectLineAnchors(scroller)));
    expect(collectLineAnchors(scroller).length).toBeGreaterThan(5);
    same();
    undeferLayout(marked, 0, Math.floor(marked.length / 2));
    same();
    // Lines added above: the kept pieces below carry new line numbers.
    shown = patchArticle(
      box,
      shown,
      articleChunks('<p data-line="0">new</p>\n' + body.replace(/data-line="(\d+)"/g, (_m, n) => `data-line="${Number(n) + 3}"`)),
    );
    same();
    undeferLayout(marked, 0, Infinity);
    same();
    shown = patchArticle(box, shown, articleChunks(extras), Infinity, defer);
    same();
  });

  it('measures each anchor against the scroll at the time it is read', () => {
    const { scroller, box } = pane();
    const shown = patchArticle(box, [], articleChunks(renderArticle(sampleArticle).body));
    scroller.scrollTop = 120;
    const walked = plain(collectLineAnchors(scroller));
    expect(walked.length).toBeGreaterThan(5);
    scroller.scrollTop = 0;
    const anchors = piecesLineAnchors(scroller, shown);
    // The preview follows the editor down between the reads, as it does between follow steps.
    const read = anchors.map((anchor, i) => {
      scroller.scrollTop = 45 * i;
      return { line: anchor.line, top: anchor.top };
    });
    expect(read).toEqual(walked);
    // Read again further down: each keeps the offset it was measured at.
    scroller.scrollTop = 3000;
    expect(plain(anchors)).toEqual(walked);
  });

  it('measures only the anchors that are read', () => {
    const { scroller, box } = pane();
    const shown = patchArticle(box, [], articleChunks(renderArticle(sampleArticle).body));
    const spy = vi.mocked(Element.prototype.getBoundingClientRect);
    spy.mockClear();
    const anchors = piecesLineAnchors(scroller, shown);
    expect(spy).not.toHaveBeenCalled();
    void anchors[2].top;
    void anchors[2].top;
    // The anchor's element once, with the scroller for where its content starts.
    expect(spy).toHaveBeenCalledTimes(2);
  });
});
