// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { GROUP_ATTR, mayStartGroup, setGrouped, wantsGroups } from './articleGroups';
import { articleChunks, patchArticle, settleLines, type ShownChunk } from './articlePatch';

const para = (i: number) => `<p data-line="${i}" style="color:red;margin:0 0 16px">段 ${i}</p>\n`;
const heading = (i: number) => `<h2 data-line="${i}" style="margin-top:28px;margin-bottom:12px">节 ${i}</h2>\n`;
const list = (i: number) => `<ul style="margin:0 0 16px"><li data-line="${i}">项 ${i}</li></ul>\n`;
/** A long article whose pieces mostly may not start a group, so that groups close late. */
const article = (n: number, from = 0) =>
  Array.from({ length: n }, (_, k) => {
    const i = from + k;
    return i % 7 === 0 ? para(i) : i % 3 === 0 ? heading(i) : list(i);
  }).join('');

const longList = (i: number) =>
  `<ul style="margin:0 0 16px">${Array.from({ length: 9 }, (_, k) => `<li data-line="${i}">项 ${i}.${k}</li>`).join('')}</ul>\n`;
/** Lists of many elements, each after a paragraph that may open a group. */
const heavyArticle = (n: number) => Array.from({ length: n }, (_, i) => (i % 2 ? longList(i) : para(i))).join('');

/** Groups as small as this in the tests: the same code at any size. */
const SIZE = 4;

const plain = (html: string) => {
  const box = document.createElement('div');
  patchArticle(box, [], articleChunks(html));
  return box.innerHTML;
};

/** The grouped container's pieces read without their groups, checking every group's shape on the way. */
function readGroups(box: Element, size = SIZE): string {
  const groups = Array.from(box.childNodes) as Element[];
  groups.forEach((g, i) => {
    expect(g.nodeName).toBe('DIV');
    expect(g.hasAttribute(GROUP_ATTR)).toBe(true);
    expect(g.childElementCount).toBeGreaterThan(0);
    expect((g as HTMLElement).style.getPropertyValue('--preview-group-pieces')).toBe(String(g.childElementCount));
    // Every group but the first opens at a piece whose margins cannot collapse across the boundary.
    if (i > 0) expect(mayStartGroup(g.firstElementChild!)).toBe(true);
    // A long group is one that has nowhere to be split.
    if (g.childElementCount > size * 3) expect(Array.from(g.children).slice(size).some(mayStartGroup)).toBe(false);
  });
  return groups.map((g) => g.innerHTML).join('');
}

describe('grouped article', () => {
  it('reads as a plain fill through every kind of edit, each group opening where margins allow', () => {
    const box = document.createElement('div');
    setGrouped(box, true, { size: SIZE });
    let html = article(120);
    let shown: ShownChunk[] = patchArticle(box, [], articleChunks(html));
    expect(box.childNodes.length).toBeGreaterThan(5);
    expect(readGroups(box)).toBe(plain(html));
    const pieces = html.split(/(?<=\n)/);
    const edits: [string, (p: string[]) => string[]][] = [
      ['a piece changed in the middle', (p) => p.map((x, i) => (i === 60 ? para(901) : x))],
      ['a group’s first piece removed', (p) => p.filter((_, i) => i !== groupStart(box, 2))],
      ['a heading put where a group opens', (p) => p.map((x, i) => (i === groupStart(box, 3) ? heading(902) : x))],
      ['many pieces inserted into a group', (p) => [...p.slice(0, 30), ...article(60, 5000).split(/(?<=\n)/), ...p.slice(30)]],
      ['pieces appended at the end', (p) => [...p, ...article(9, 7000).split(/(?<=\n)/)]],
      ['most of it deleted', (p) => [...p.slice(0, 5), ...p.slice(p.length - 5)]],
    ];
    let current = pieces;
    for (const [what, change] of edits) {
      current = change(current);
      html = current.join('');
      shown = patchArticle(box, shown, articleChunks(html), Infinity, undefined, true);
      settleLines(shown, 0, Infinity);
      expect(readGroups(box), what).toBe(plain(html));
    }
  });

  it.each([
    ['groups close after their number of pieces', { size: SIZE }, 120],
    ['groups close after their number of elements: pieces of many elements in few', { size: 1000, weight: 40 }, 120],
  ])('%s', (_what, bounds: { size: number; weight?: number }, n) => {
    const box = document.createElement('div');
    setGrouped(box, true, bounds);
    const html = heavyArticle(n);
    patchArticle(box, [], articleChunks(html));
    expect(readGroups(box)).toBe(plain(html));
    const groups = Array.from(box.children);
    expect(groups.length).toBeGreaterThan(5);
    // Each group closed at the first piece that may open one once it held enough.
    for (const g of groups.slice(0, -1)) {
      const pieces = Array.from(g.children);
      const enough = (k: number) =>
        k >= bounds.size ||
        pieces.slice(0, k).reduce((w, p) => w + 1 + p.getElementsByTagName('*').length, 0) >= (bounds.weight ?? Infinity);
      expect(
        pieces.findIndex((p, k) => k > 0 && enough(k) && mayStartGroup(p)),
        g.innerHTML,
      ).toBe(-1);
    }
  });

  it.each([
    ['a piece put in the middle of a group', (p: string[]) => [...p.slice(0, 9), para(901), ...p.slice(9)]],
    ['two pieces made of one', (p: string[]) => [...p.slice(0, 9), para(902), para(903), ...p.slice(10)]],
  ])('%s leaves the pieces around it where they stand', (_what, change) => {
    const box = document.createElement('div');
    setGrouped(box, true, { size: 40 });
    const pieces = article(120).split(/(?<=\n)/);
    const shown = patchArticle(box, [], articleChunks(pieces.join('')));
    const moved: Node[] = [];
    const observer = new MutationObserver((records) => {
      for (const r of records) moved.push(...Array.from(r.removedNodes).filter((n) => n.nodeType === 1));
    });
    observer.observe(box, { childList: true, subtree: true });
    const html = change(pieces).join('');
    settleLines(patchArticle(box, shown, articleChunks(html), Infinity, undefined, true), 0, Infinity);
    observer.takeRecords().forEach((r) => moved.push(...Array.from(r.removedNodes).filter((n) => n.nodeType === 1)));
    observer.disconnect();
    expect(readGroups(box, 40)).toBe(plain(html));
    expect(moved.length).toBeLessThanOrEqual(1);
  });

  it.each([
    ['a paragraph with no top margin opening with text', '<p style="margin:0 0 16px">字</p>', true],
    ['a paragraph with a top margin', '<p style="margin:30px 0">字</p>', false],
    [
      'a paragraph opening with an element',
      '<p style="margin:0 0 16px"><img style="display:block;margin:9px" src="x">字</p>',
      false,
    ],
    ['a paragraph taken out of the flow', '<p style="margin:0;float:left">字</p>', false],
    ['a paragraph without inline margins', '<p>字</p>', false],
    ['a list', '<ul style="margin:0 0 16px"><li>字</li></ul>', false],
  ])('a group may open at %s: %s', (_what, html, may) => {
    const box = document.createElement('div');
    box.innerHTML = html;
    expect(mayStartGroup(box.firstElementChild!)).toBe(may);
  });

  it('is chosen for long articles, with room on the way back', () => {
    expect([wantsGroups(1999, false), wantsGroups(2000, false), wantsGroups(1000, true), wantsGroups(999, true)]).toEqual([
      false,
      true,
      true,
      false,
    ]);
  });
});

/** The index among the article's pieces (one element each here) of the first one of group `g`. */
function groupStart(box: Element, g: number): number {
  return Array.from(box.querySelectorAll(':scope > div > *')).indexOf(box.children[g].firstElementChild!);
}
