import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { PNG_1X1, nodeFetch, startImageServer, type ImageServer } from '../testing/imageServer';

// The shell's pure helpers (base64) stay real; only what reaches the native side is faked.
vi.mock('../shell', async (real) => ({ ...(await real<typeof import('../shell')>()), nativeFetch: vi.fn(nodeFetch) }));

const { fetchImageAsDataUrl, imageDataCache, inlineRemoteImages, measureRemoteImage } = await import('./remoteImages');
const { isRemoteImageUrl, isWechatImageUrl, REMOTE_IMAGE_MAX_BYTES } = await import('./imageUrls');
const { nativeFetch } = await import('../shell');

const PNG_URI = 'data:image/png;base64,' + PNG_1X1.toString('base64');

let server: ImageServer;
let warn: ReturnType<typeof vi.spyOn>;

beforeAll(async () => {
  server = await startImageServer();
});
afterAll(() => server.close());
beforeEach(() => {
  imageDataCache.clear();
  server.routes.clear();
  server.seen.length = 0;
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

const url = (path: string) => server.origin + path;
const hits = (path: string) => server.seen.filter((r) => r.path === path).length;

describe('image URL rules', () => {
  it.each([
    ['https://mmbiz.qpic.cn/a.png', true, false],
    ['HTTP://MMBIZ.QLOGO.CN/x', true, false],
    ['https://mmbiz.qpic.cn.evil.example/a.png', false, true],
    ['https://mmbiz.qpic.cn', false, true],
    ['https://cdn.example/mmbiz.qpic.cn/a.png', false, true],
    ['HtTpS://example.com/a.png', false, true],
    ['//example.com/a.png', false, false],
    ['data:image/png;base64,AAAA', false, false],
    ['ftp://example.com/a.png', false, false],
    ['images/a.png', false, false],
    ['', false, false],
  ])('%s', (src, wechat, remote) => {
    expect(isWechatImageUrl(src)).toBe(wechat);
    expect(isRemoteImageUrl(src)).toBe(remote);
  });
});

describe('fetchImageAsDataUrl', () => {
  it('sends the origin as Referer and the fixed agent, and caches a success', async () => {
    server.routes.set('/a.png', { type: 'image/png', body: PNG_1X1 });
    expect(await fetchImageAsDataUrl(url('/a.png'))).toBe(PNG_URI);
    expect(server.seen[0].headers.referer).toBe(server.origin);
    expect(server.seen[0].headers['user-agent']).toBe('Mozilla/5.0 (compatible; TovoEditor/1.0)');
    expect(await fetchImageAsDataUrl(url('/a.png'))).toBe(PNG_URI);
    expect(hits('/a.png')).toBe(1);
  });

  it('takes the media type without parameters, in lower case', async () => {
    server.routes.set('/b', { type: 'IMAGE/PNG ; charset=binary', body: PNG_1X1 });
    expect(await fetchImageAsDataUrl(url('/b'))).toBe(PNG_URI);
  });

  it.each([
    ['/page', { type: 'text/html', body: '<p>x</p>' }, '不是图片（text/html）'],
    ['/untyped', { type: null, body: 'x' }, '不是图片（未知类型）'],
    ['/missing', { status: 404, type: 'image/png', body: '' }, 'HTTP 404'],
    ['/broken', { status: 500, type: 'text/plain', body: '' }, 'HTTP 500'],
  ])('%s gives null with a reason and is tried again', async (path, route, reason) => {
    server.routes.set(path, route);
    expect(await fetchImageAsDataUrl(url(path))).toBeNull();
    expect(warn).toHaveBeenCalledWith('外链图抓取失败', url(path), reason);
    expect(await fetchImageAsDataUrl(url(path))).toBeNull();
    expect(hits(path)).toBe(2);
  });

  it('a failure followed by a success is cached from then on', async () => {
    expect(await fetchImageAsDataUrl(url('/late.png'))).toBeNull();
    server.routes.set('/late.png', { type: 'image/png', body: PNG_1X1 });
    expect(await fetchImageAsDataUrl(url('/late.png'))).toBe(PNG_URI);
    expect(await fetchImageAsDataUrl(url('/late.png'))).toBe(PNG_URI);
    expect(hits('/late.png')).toBe(2);
  });

  it('an unparsable URL or a refused connection gives null without rejecting', async () => {
    expect(await fetchImageAsDataUrl('http://')).toBeNull();
    const closed = await startImageServer();
    const gone = closed.origin + '/x.png';
    await closed.close();
    expect(await fetchImageAsDataUrl(gone)).toBeNull();
    expect(warn).toHaveBeenCalledTimes(2);
  });

  it('encodes an image larger than one conversion piece exactly', async () => {
    const big = Buffer.alloc(100_003);
    for (let i = 0; i < big.length; i++) big[i] = (i * 7919) & 0xff;
    server.routes.set('/big.bin', { type: 'image/webp', body: big });
    expect(await fetchImageAsDataUrl(url('/big.bin'))).toBe('data:image/webp;base64,' + big.toString('base64'));
  });

  it('an image longer than the limit gives null and is not cached; the default limit is asked for', async () => {
    server.routes.set('/long.png', { type: 'image/png', body: Buffer.alloc(2000, 1) });
    expect(await fetchImageAsDataUrl(url('/long.png'), 1999)).toBeNull();
    expect(imageDataCache.has(url('/long.png'))).toBe(false);
    expect(await fetchImageAsDataUrl(url('/long.png'), 2000)).toMatch(/^data:image\/png;base64,/);
    imageDataCache.clear();
    await fetchImageAsDataUrl(url('/long.png'));
    expect(vi.mocked(nativeFetch).mock.calls.slice(-1)[0]?.[1]).toMatchObject({ maxBytes: REMOTE_IMAGE_MAX_BYTES });
  });

  it('an image that trickles in is given up at the time limit, named in the reason, and its transfer ended', async () => {
    server.routes.set('/slow.png', { type: 'image/png', trickle: true });
    expect(await fetchImageAsDataUrl(url('/slow.png'), REMOTE_IMAGE_MAX_BYTES, 300)).toBeNull();
    expect(warn).toHaveBeenCalledWith(
      '外链图抓取失败',
      url('/slow.png'),
      expect.objectContaining({ message: `图片 ${url('/slow.png')} 1 秒内没有下载完` }),
    );
    await vi.waitFor(() => expect(server.trickleEnded()).toBe(1));
    expect(imageDataCache.has(url('/slow.png'))).toBe(false);
  });
});

describe('inlineRemoteImages', () => {
  it('returns HTML without remote images untouched and reports no progress', async () => {
    const html = `<p><img src="${PNG_URI}"><IMG src="a/b.png"><img src="https://mmbiz.qpic.cn/x/0"><img></p>`;
    const progress = vi.fn();
    expect(await inlineRemoteImages(html, progress)).toEqual({ html, inlined: 0, failed: 0 });
    expect(progress).not.toHaveBeenCalled();
    expect(server.seen).toHaveLength(0);
  });

  it('downloads a repeated URL once and replaces every use; failures keep their URL', async () => {
    server.routes.set('/p.png', { type: 'image/png', body: PNG_1X1 });
    const html =
      `<p><img src="${url('/p.png')}" alt="1"><img src="${url('/gone.png')}"></p>` +
      `<p><img src="${url('/p.png')}" alt="2"><img alt="3" src="${url('/p.png')}"><img src="local.png"></p>`;
    const progress = vi.fn();
    const result = await inlineRemoteImages(html, progress);
    expect(result.inlined).toBe(1);
    expect(result.failed).toBe(1);
    expect(hits('/p.png')).toBe(1);
    expect(progress.mock.calls).toEqual([
      [1, 2],
      [2, 2],
    ]);
    const root = document.createElement('div');
    root.innerHTML = result.html;
    expect(Array.from(root.querySelectorAll('img')).map((i) => i.getAttribute('src'))).toEqual([
      PNG_URI,
      url('/gone.png'),
      PNG_URI,
      PNG_URI,
      'local.png',
    ]);
  });

  it('keeps three downloads in flight and counts progress up by one', async () => {
    const paths = Array.from({ length: 8 }, (_, i) => `/slow${i}.png`);
    paths.forEach((p, i) => server.routes.set(p, { type: 'image/png', body: PNG_1X1, delay: 40 + (i % 3) * 15 }));
    server.resetPeak();
    const done: number[] = [];
    const html = paths.map((p) => `<img src="${url(p)}">`).join('');
    const result = await inlineRemoteImages(html, (d, total) => {
      expect(total).toBe(8);
      done.push(d);
    });
    expect(result).toMatchObject({ inlined: 8, failed: 0 });
    expect(done).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(server.peak()).toBe(3);
  });
});

describe('measureRemoteImage', () => {
  it('reports the decoded size and the byte size of the payload', async () => {
    // The test DOM does not decode images: stand in for the decoder.
    class FakeImage {
      naturalWidth = 0;
      naturalHeight = 0;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(value: string) {
        setTimeout(() => {
          if (value.startsWith('data:image/png')) {
            this.naturalWidth = 1;
            this.naturalHeight = 1;
            this.onload?.();
          } else this.onerror?.();
        });
      }
    }
    vi.stubGlobal('Image', FakeImage);
    try {
      server.routes.set('/m.png', { type: 'image/png', body: PNG_1X1 });
      server.routes.set('/m.gif', { type: 'image/gif', body: 'GIF89a-broken' });
      const payload = PNG_1X1.toString('base64').length;
      expect(await measureRemoteImage(url('/m.png'))).toEqual({ w: 1, h: 1, bytes: Math.floor((payload * 3) / 4) });
      expect(await measureRemoteImage(url('/m.gif'))).toBeNull();
      expect(await measureRemoteImage(url('/none.png'))).toBeNull();
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
