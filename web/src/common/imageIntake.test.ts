// The test environment has neither an image decoder nor a canvas, so both are stood in for here:
// a fake image is a data URL whose bytes begin with "IMG:<w>x<h>:" and are padded to the size it
// stands for, and the fake canvas encodes to such a URL with a size the test's model gives. The
// module under test runs unchanged; real decoding and encoding run in the end-to-end tests.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  compressForEditor,
  compressImageFiles,
  dataUrlBytes,
  dataUrlMime,
  fitImageToBytes,
  freeImageName,
  maxImageBytes,
  measureImage,
} from './imageIntake';

const MB = 1_000_000;
const MiB = 1_048_576;

function fakeBytes(w: number, h: number, bytes: number): string {
  const head = `IMG:${w}x${h}:`;
  return head + '.'.repeat(Math.max(0, bytes - head.length));
}

function fakeDataUrl(mime: string, w: number, h: number, bytes: number): string {
  return `data:${mime};base64,${btoa(fakeBytes(w, h, bytes))}`;
}

function fakeFile(name: string, type: string, w: number, h: number, bytes: number): File {
  return new File([fakeBytes(w, h, bytes)], name, { type });
}

/** Encoded size for a drawing of w × h px; each test sets its own. */
let encodedSize: (w: number, h: number, mime: string, quality: number) => number;
let draws: Array<{ w: number; h: number; mime: string; quality: number }>;
let smoothing: Array<{ enabled: boolean; quality: string }>;

class FakeImage {
  naturalWidth = 0;
  naturalHeight = 0;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  set src(url: string) {
    queueMicrotask(() => {
      let text = '';
      try {
        text = atob(url.slice(url.indexOf(',') + 1));
      } catch {
        /* not base64: no image */
      }
      const m = /^IMG:(\d+)x(\d+):/.exec(text);
      if (!m) return this.onerror?.();
      this.naturalWidth = Number(m[1]);
      this.naturalHeight = Number(m[2]);
      this.onload?.();
    });
  }
}

beforeEach(() => {
  draws = [];
  smoothing = [];
  encodedSize = () => 1000;
  vi.stubGlobal('Image', FakeImage);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const ctx = {
      imageSmoothingEnabled: false,
      imageSmoothingQuality: 'low',
      drawImage: () => smoothing.push({ enabled: ctx.imageSmoothingEnabled, quality: ctx.imageSmoothingQuality }),
    };
    return ctx as unknown as CanvasRenderingContext2D;
  } as never);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (
    this: HTMLCanvasElement,
    mime?: string,
    quality?: unknown,
  ) {
    const m = mime ?? 'image/png';
    const q = typeof quality === 'number' ? quality : 1;
    draws.push({ w: this.width, h: this.height, mime: m, quality: q });
    return fakeDataUrl(m, this.width, this.height, encodedSize(this.width, this.height, m, q));
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('dataUrlBytes and dataUrlMime', () => {
  it.each([
    ['data:image/png;base64,AAAAAAAA', 6],
    ['data:image/png;base64,AAAAAAA=', 5],
    ['data:image/png;base64,AAAAAA==', 4],
    ['AAAAAAAA', 6],
    ['data:image/png;base64,', 0],
    ['data:,==', 0],
  ])('%s decodes to %i bytes', (url, bytes) => {
    expect(dataUrlBytes(url)).toBe(bytes);
  });

  it.each([
    ['data:IMAGE/PNG;base64,AA', 'image/png'],
    ['data:image/webp;base64,AA', 'image/webp'],
    ['data:image/png,AA', ''],
  ])('%s has the type "%s"', (url, mime) => {
    expect(dataUrlMime(url)).toBe(mime);
  });
});

describe('compressForEditor', () => {
  it('keeps a small PNG and an animated GIF of any size as read', async () => {
    const png = fakeFile('a.png', 'image/png', 1000, 800, 400_000);
    const out = await compressForEditor(png);
    expect(dataUrlBytes(out)).toBe(400_000);
    expect(out.startsWith('data:image/png;base64,')).toBe(true);

    const gif = fakeFile('a.gif', 'image/gif', 3000, 3000, 8 * MB);
    expect(dataUrlBytes(await compressForEditor(gif))).toBe(8 * MB);
    expect(draws).toEqual([]);
  });

  it('steps a large photo down the JPEG ladder until it fits', async () => {
    const photo = () => fakeFile('p.jpg', 'image/jpeg', 4000, 3000, 3 * MB);

    encodedSize = () => 2 * MiB;
    await compressForEditor(photo());
    expect(draws).toEqual([{ w: 1920, h: 1440, mime: 'image/jpeg', quality: 0.92 }]);

    draws = [];
    encodedSize = (w) => (w > 1440 ? 3 * MiB : 2 * MiB);
    await compressForEditor(photo());
    expect(draws.map((d) => [d.w, d.quality])).toEqual([
      [1920, 0.92],
      [1440, 0.88],
    ]);

    draws = [];
    encodedSize = (w) => (w > 1080 ? 3 * MiB : 2 * MiB);
    const out = await compressForEditor(photo());
    expect(draws.map((d) => [d.w, d.h, d.quality])).toEqual([
      [1920, 1440, 0.92],
      [1440, 1080, 0.88],
      [1080, 810, 0.82],
    ]);
    expect(dataUrlMime(out)).toBe('image/jpeg');
    expect(smoothing.every((s) => s.enabled && s.quality === 'high')).toBe(true);
  });

  it('tries PNG at its own size and at 1440 px before any JPEG, and gives up on transparency only then', async () => {
    const png = () => fakeFile('s.png', 'image/png', 1920, 1080, 3 * MB);

    encodedSize = (_w, _h, mime) => (mime === 'image/png' ? 3 * MiB : MiB);
    const out = await compressForEditor(png());
    expect(draws.map((d) => [d.mime, d.w, d.h])).toEqual([
      ['image/png', 1920, 1080],
      ['image/png', 1440, 810],
      ['image/jpeg', 1920, 1080],
    ]);
    expect(dataUrlMime(out)).toBe('image/jpeg');

    draws = [];
    encodedSize = (w, _h, mime) => (mime === 'image/png' && w <= 1440 ? 2 * MiB : 3 * MiB);
    expect(dataUrlMime(await compressForEditor(png()))).toBe('image/png');
    expect(draws).toHaveLength(2);
  });

  it('re-encodes an image whose size fits but whose side is too long', async () => {
    const wide = fakeFile('w.webp', 'image/webp', 5000, 500, 200_000);
    await compressForEditor(wide);
    expect(draws).toEqual([{ w: 1920, h: 192, mime: 'image/jpeg', quality: 0.92 }]);
  });

  it('gives the 1080 px JPEG when even that is too large', async () => {
    encodedSize = () => 5 * MiB;
    const out = await compressForEditor(fakeFile('big.jpg', 'image/jpeg', 6000, 4000, 9 * MB));
    expect(draws).toHaveLength(3);
    expect(draws[2]).toEqual({ w: 1080, h: 720, mime: 'image/jpeg', quality: 0.82 });
    expect(dataUrlBytes(out)).toBeGreaterThan(maxImageBytes);
  });

  it('fails with the decoder text for a file that is no image, and without a canvas with its text', async () => {
    await expect(compressForEditor(new File(['plain text'], 'x.png', { type: 'image/png' }))).rejects.toBe('图片解码失败');
    vi.mocked(HTMLCanvasElement.prototype.getContext).mockReturnValue(null);
    await expect(compressForEditor(fakeFile('p.jpg', 'image/jpeg', 4000, 3000, 3 * MB))).rejects.toBe('无法创建画布');
  });
});

describe('fitImageToBytes and measureImage', () => {
  const limit = 10 * MiB;

  it('passes JPEG and PNG within the limit untouched, without decoding', async () => {
    const png = fakeDataUrl('image/png', 4000, 3000, 5 * MB);
    expect(await fitImageToBytes(png, limit)).toBe(png);
    // Not even a broken JPEG is decoded when it fits.
    const broken = 'data:image/jpeg;base64,AAAA';
    expect(await fitImageToBytes(broken, limit)).toBe(broken);
    expect(draws).toEqual([]);
  });

  it('re-encodes other kinds once as JPEG at their own size', async () => {
    const webp = fakeDataUrl('image/webp', 2500, 1500, 2 * MB);
    const out = await fitImageToBytes(webp, limit);
    expect(draws).toEqual([{ w: 2500, h: 1500, mime: 'image/jpeg', quality: 0.92 }]);
    expect(dataUrlMime(out)).toBe('image/jpeg');
    // A data URL without ";" has no known type and takes the same path.
    draws = [];
    await fitImageToBytes(`data:image/png,${btoa(fakeBytes(10, 10, 100))}`, limit);
    expect(draws).toEqual([{ w: 10, h: 10, mime: 'image/jpeg', quality: 0.92 }]);
  });

  it('walks the ladder for an image over the limit and ends at 900 px, quality 0.7', async () => {
    const huge = fakeDataUrl('image/png', 8000, 6000, 12 * MiB);
    encodedSize = (w) => (w > 1440 ? 11 * MiB : 9 * MiB);
    await fitImageToBytes(huge, limit);
    expect(draws.map((d) => [d.w, d.quality])).toEqual([
      [1920, 0.92],
      [1440, 0.88],
    ]);

    draws = [];
    encodedSize = () => 11 * MiB;
    await fitImageToBytes(huge, limit);
    expect(draws.map((d) => [d.w, d.h, d.quality])).toEqual([
      [1920, 1440, 0.92],
      [1440, 1080, 0.88],
      [1080, 810, 0.82],
      [900, 675, 0.7],
    ]);
  });

  it('measures natural size and decoded bytes', async () => {
    expect(await measureImage(fakeDataUrl('image/png', 640, 480, 12_345))).toEqual({ w: 640, h: 480, bytes: 12_345 });
    await expect(measureImage('data:image/png;base64,AAAA')).rejects.toBe('图片解码失败');
  });
});

describe('freeImageName', () => {
  it.each([
    ['image.png', [], 'image.png'],
    ['image.png', ['image.png'], 'image-2.png'],
    ['image.png', ['IMAGE.PNG', 'image-2.png'], 'image-3.png'],
    ['photo', ['photo'], 'photo-2'],
    ['a.b.jpg', ['a.b.jpg'], 'a.b-2.jpg'],
    ['.png', ['.png'], '.png-2'],
  ])('%s among %j is %s', (name, taken, expected) => {
    expect(freeImageName(name, new Set(taken.map((t) => t.toLowerCase())))).toBe(expected);
  });
});

describe('compressImageFiles', () => {
  it('stores each readable file under a free name and lists the broken one', async () => {
    const stored: Array<[string, string]> = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const files = [
      fakeFile('image.png', 'image/png', 100, 100, 1000),
      new File(['garbage'], 'broken.png', { type: 'image/png' }),
      fakeFile('image.png', 'image/png', 200, 100, 2000),
      fakeFile('', 'image/jpeg', 10, 10, 100),
    ];
    const result = await compressImageFiles(files, (name, url) => stored.push([name, url]), ['Image.png', 'image-2.png']);
    expect(result.names).toEqual(['image-3.png', 'image-4.png', 'image.jpg']);
    expect(result.failures).toEqual([{ name: 'broken.png', error: '图片解码失败' }]);
    expect(stored.map(([n]) => n)).toEqual(result.names);
    expect(dataUrlBytes(stored[1][1])).toBe(2000);
    expect(error).toHaveBeenCalledWith('图片处理失败', 'broken.png', '图片解码失败');
  });

  it('does not wait for the writes, and a failed write does not reject', async () => {
    let settle: (() => void) | undefined;
    const result = await compressImageFiles(
      [fakeFile('a.png', 'image/png', 1, 1, 50)],
      () =>
        new Promise<void>((_, reject) => {
          settle = () => reject('写不了图片');
        }),
    );
    expect(result.names).toEqual(['a.png']);
    settle?.();
    await new Promise((r) => setTimeout(r, 0));
  });
});
