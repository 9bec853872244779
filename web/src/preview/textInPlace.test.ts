// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { patchTextGroups, patchTextInPlace } from './textInPlace';

// Text nodes in groups, all in one element.
const texts = (...groups: string[][]) => {
  const host = document.createElement('p');
  return groups.map((g) => g.map((t) => host.appendChild(document.createTextNode(t))));
};
const data = (groups: readonly (readonly Node[])[]) => groups.map((g) => g.map((n) => n.textContent));

describe('patchTextInPlace', () => {
  it.each([
    ['a key in a text node', [' a b'], [' a字 b'], true],
    ['an element that differs', ['a', '<b>x</b>'], ['a', '<b>y</b>'], false],
    ['one node more', ['a'], ['a', '<b>y</b>'], false],
  ])('%s', (_what, was, now, done) => {
    const parse = (parts: string[]) =>
      parts.map((p) =>
        p.startsWith('<') ? (document.createRange().createContextualFragment(p).firstChild as Node) : document.createTextNode(p),
      );
    const old = parse(was);
    const kept = old.map((n) => n.textContent);
    expect(patchTextInPlace(old, parse(now))).toBe(done);
    expect(old.map((n) => n.textContent)).toEqual(done ? now.map((p) => p.replace(/<[^>]*>/g, '')) : kept);
  });
});

describe('patchTextGroups', () => {
  it.each([
    ['a key inside a group', [['ab cd '], ['ef ']], [['ab 字cd '], ['ef ']], [['ab 字cd '], ['ef ']]],
    ['a line taken off the start, two runs now one', [['L1 L2 '], ['L3 ']], [['L2 L3 ']], [['L2 ', 'L3 ']]],
    ['a pasted line taken out across two runs', [['a b X'], ['Y c ']], [['a b c ']], [['a b ', 'c ']]],
    ["a run's text taken out whole", [['a '], ['b '], ['c ']], [['a c ']], [['a ', 'c ']]],
    ['a line put in before the first', [['L2 '], ['L3 ']], [['L1 L2 '], ['L3 ']], [['L1 L2 '], ['L3 ']]],
    [
      'a line taken off the start, the edge between runs moved',
      [['L1 L2 '], ['L3 L4 ']],
      [['L2 L3 '], ['L4 ']],
      [['L2 L3 '], ['L4 ']],
    ],
  ])('keeps the old nodes: %s', (_what, was, now, shared) => {
    const old = texts(...was);
    const nodes = old.flat();
    const groups = patchTextGroups(old, texts(...now));
    expect(groups && data(groups)).toEqual(shared);
    expect(groups?.flat()).toEqual(nodes.filter((n) => n.parentNode));
  });

  it.each([
    ['a run now ending inside an old node', [['a b c ']], [['a b '], ['c ']]],
    ['an edge moved between runs of several nodes', [['a b '], ['c ', 'd ']], [['a '], ['b c d ']]],
    ['an element among the nodes', null, [['a ']]],
  ])('changes nothing where it cannot keep them all: %s', (_what, was, now) => {
    const old = was ? texts(...was) : [[document.createTextNode('a '), document.createElement('b')]];
    const before = data(old);
    expect(patchTextGroups(old, texts(...now))).toBeNull();
    expect(data(old)).toEqual(before);
  });
});
