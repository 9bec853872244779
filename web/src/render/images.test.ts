import { describe, expect, it } from 'vitest';
import { isRemoteImageSrc, lineReferencesImage, referencedImages, renderImagesFrom, resolveLocalImage } from './images';

describe('isRemoteImageSrc', () => {
  it.each([
    ['https://ex.com/a.png', true],
    ['HTTP://ex.com/a.png', true],
    ['//cdn.ex.com/a.png', true],
    ['data:image/png;base64,AA', true],
    ['BLOB:app://x', true],
    ['images/a.png', false],
    ['/abs/a.png', false],
    ['', false],
  ])('%j → %s', (src, want) => {
    expect(isRemoteImageSrc(src)).toBe(want);
  });
});

describe('resolveLocalImage', () => {
  const images = { 'images/图.png': 'data:1', 'b.png': 'data:2', 'c%zz.png': 'data:3', 'x y.png': 'data:4' };

  it.each([
    ['images/%E5%9B%BE.png', 'data:1'],
    ['images/图.png', 'data:1'],
    ['deep/dir/b.png', 'data:2'],
    ['win\\dir\\b.png', 'data:2'],
    ['c%zz.png', 'data:3'],
    ['some/c%zz.png', 'data:3'],
    ['x%20y.png', 'data:4'],
    ['nope.png', undefined],
    ['', undefined],
    ['constructor', undefined],
  ])('%j → %j', (src, want) => {
    expect(resolveLocalImage(src, images)).toBe(want);
  });

  it('finds nothing without a map', () => {
    expect(resolveLocalImage('b.png', undefined)).toBeUndefined();
  });
});

describe('renderImagesFrom', () => {
  it('makes every path reachable by its file name, the first path owning a shared name', () => {
    const map = renderImagesFrom({ 'images/a.png': 'data:1', 'other/a.png': 'data:2', 'b.png': 'data:3' });
    expect({ ...map }).toEqual({ 'images/a.png': 'data:1', 'other/a.png': 'data:2', 'b.png': 'data:3', 'a.png': 'data:1' });
  });
});

describe('referencedImages', () => {
  it('collects embeds with their file names and local image destinations, not remote ones', () => {
    expect(referencedImages('![[a/b.png]] ![x](images/c%20d.png) ![r](https://ex.com/r.png)')).toEqual(
      new Set(['a/b.png', 'b.png', 'c d.png']),
    );
  });

  it.each<[string, string[]]>([
    ['![[ spaced.png ]]', ['spaced.png']],
    ['![a](<my photo.png>)', ['my photo.png']],
    ['![a](<my photo.png> "t")', ['my photo.png']],
    ['![a](dir/p.png "title")', ['p.png']],
    ['![a](win\\p.png)', ['p.png']],
    ['![a](bad%zz.png)', ['bad%zz.png']],
    ['![a](data:image/png;base64,AA) ![b](//cdn/x.png)', []],
    ['![a] (p.png) ![b]', []],
    ['![a](p.png', []],
    ['```\n![a](in-code.png)\n```', ['in-code.png']],
    ['![a](x.png)![b](y.png)', ['x.png', 'y.png']],
  ])('%j → %j', (md, names) => {
    expect(referencedImages(md)).toEqual(new Set(names));
  });

  it('checks one line against a name', () => {
    expect(lineReferencesImage('intro ![c](images/c.png)', 'c.png')).toBe(true);
    expect(lineReferencesImage('intro ![c](images/c.png)', 'images/c.png')).toBe(false);
    expect(lineReferencesImage('![[images/c.png]]', 'images/c.png')).toBe(true);
    expect(lineReferencesImage('no image', 'c.png')).toBe(false);
  });
});
