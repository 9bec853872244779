import { beforeEach, describe, expect, it } from 'vitest';
import { cacheImageSizes, imageSizeCache, imageSizeKey, type ImageSize } from './treeThumbs';

const images = { 'a.png': 'data:image/png;base64,AAAA', 'b.png': 'data:image/png;base64,BB==', 'bad.png': 'data:x' };

beforeEach(() => imageSizeCache.clear());

describe('thumbnail sizes', () => {
  it('decodes each uncached image once; a failure is not cached and is tried again', async () => {
    const decoded: string[] = [];
    const decode = async (uri: string): Promise<ImageSize> => {
      decoded.push(uri);
      if (uri === 'data:x') throw new Error('undecodable');
      return { w: uri.length, h: 1 };
    };
    expect(await cacheImageSizes(['a.png', 'bad.png', 'b.png'], images, () => false, decode)).toBe(true);
    expect(imageSizeCache.get(imageSizeKey('a.png', images['a.png']))).toEqual({ w: images['a.png'].length, h: 1 });
    expect(imageSizeCache.has(imageSizeKey('bad.png', 'data:x'))).toBe(false);
    decoded.length = 0;
    expect(await cacheImageSizes(['a.png', 'bad.png', 'b.png'], images, () => false, decode)).toBe(false);
    expect(decoded).toEqual(['data:x']);
  });

  it('keys by the data URI length, so a changed image is decoded anew', async () => {
    const decode = async (uri: string) => ({ w: uri.length, h: 2 });
    await cacheImageSizes(['a.png'], images, () => false, decode);
    const changed = { 'a.png': images['a.png'] + 'AAAA' };
    expect(await cacheImageSizes(['a.png'], changed, () => false, decode)).toBe(true);
    expect(imageSizeCache.size).toBe(2);
  });

  it('stops the pass when told to', async () => {
    let stop = false;
    const decoded: string[] = [];
    const decode = async (uri: string) => {
      decoded.push(uri);
      stop = true;
      return { w: 1, h: 1 };
    };
    await cacheImageSizes(['a.png', 'b.png'], images, () => stop, decode);
    expect(decoded).toEqual([images['a.png']]);
  });
});
