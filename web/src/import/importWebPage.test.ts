import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startStandIn, standInFetch, type StandInServer } from '../testing/standInServer';

let server: StandInServer;
// The shell's pure helpers (base64) stay real; only what reaches the native side is faked.
vi.mock('../shell', async (real) => ({
  ...(await real<typeof import('../shell')>()),
  nativeFetch: vi.fn(standInFetch(() => server)),
  invokeCommand: vi.fn(async () => null),
}));

const { loadAppConfig } = await import('../common');
const { imageDataCache } = await import('../preview');
const { READER_ENDPOINT } = await import('./fetchArticle');
const { normalizeImportUrl } = await import('./importUrl');
const { remoteImageUrls, replaceImageUrls } = await import('./imageLinks');
const { composeImportedDraft, importImageName, importWebPage, MAX_IMPORT_IMAGE_BYTES } = await import('./importWebPage');
const { runImport } = await import('./importHandler');
const { nativeFetch } = await import('../shell');

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
const img = (n: number) => `https://img.example.com/${n}.png`;

let warn: ReturnType<typeof vi.spyOn>;
beforeAll(async () => {
  server = await startStandIn();
  await loadAppConfig();
});
afterAll(() => server.close());
beforeEach(() => {
  server.routes.clear();
  server.seen.length = 0;
  imageDataCache.clear();
  warn?.mockRestore();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

function article(content: string, extra: Record<string, string> = {}) {
  server.routes.set(READER_ENDPOINT, { type: 'application/json', body: JSON.stringify({ data: { content, ...extra } }) });
}

function servePng(...numbers: number[]) {
  for (const n of numbers) server.routes.set(img(n), { type: 'image/png', body: PNG });
}

/** addImage of a workspace that stores every image under images/. */
function fakeWorkspace() {
  const stored = new Map<string, string>();
  return {
    stored,
    addImage: vi.fn(async (name: string, dataUri: string) => {
      stored.set('images/' + name, dataUri);
      return 'images/' + name;
    }),
  };
}

describe('normalizeImportUrl', () => {
  it.each([
    ['  https://Example.com/a b  ', 'https://example.com/a%20b'],
    ['example.com/post/1', 'https://example.com/post/1'],
    ['example.com:8080/x', 'https://example.com:8080/x'],
    ['http://mp.weixin.qq.com/s/x', 'http://mp.weixin.qq.com/s/x'],
    ['localhost:3000', null],
    ['http://intranet/page', null],
    ['ftp://example.com/file', null],
    ['mailto:someone@example.com', null],
    ['   ', null],
  ])('%j gives %j', (text, url) => {
    expect(normalizeImportUrl(text)).toBe(url);
  });
});

describe('image links', () => {
  it('collects remote destinations once and rewrites every occurrence, leaving other links as written', () => {
    const md = [
      '![a](https://x.com/1.png "t") ![[embed.png]] ![b](HTTP://x.com/2.png)',
      '![c](<https://x.com/1.png>) ![local](<my pic.png>) [![d](https://x.com/3.png)](https://x.com)',
      '![broken](https://x.com/4.png',
      ') ![(p)](https://x.com/(5).png)',
    ].join('\n');
    expect(remoteImageUrls(md)).toEqual([
      'https://x.com/1.png',
      'HTTP://x.com/2.png',
      'https://x.com/3.png',
      'https://x.com/(5).png',
    ]);
    const map = new Map([
      ['https://x.com/1.png', 'images/one.png'],
      ['https://x.com/(5).png', 'images/five.png'],
    ]);
    expect(replaceImageUrls(md, map)).toBe(
      [
        '![a](images/one.png "t") ![[embed.png]] ![b](HTTP://x.com/2.png)',
        '![c](images/one.png) ![local](<my pic.png>) [![d](https://x.com/3.png)](https://x.com)',
        '![broken](https://x.com/4.png',
        ') ![(p)](images/five.png)',
      ].join('\n'),
    );
  });
});

describe('importImageName', () => {
  const png = 'data:image/png;base64,AA';
  const jpg = 'data:image/JPEG;base64,AA';
  it.each([
    ['a b', 1, png, [], 'a-b-1.png'],
    ['a b', 2, jpg, [], 'a-b-2.jpg'],
    ['', 1, 'data:image/x-icon;base64,AA', [], 'web-1.jpg'],
    ['', 1, jpg, ['web-1.jpg', 'web-1-2.jpg'], 'web-1-3.jpg'],
    ['hello world foo', 3, 'data:image/svg+xml;base64,AA', [], 'hello-world-3.svg'],
    ['..Who: "me"? <x>|y/z\\ --', 1, png, [], 'Who-me-xyz-1.png'],
    // Control characters go; the white-space ones still part words.
    ['a\u0000b\u0007c\u001fd\te\u000bf', 1, png, [], 'abcd-e-f-1.png'],
    [
      '一篇很长的中文标题没有任何空格所以不会在词边界上被截断的文章',
      1,
      png,
      [],
      '一篇很长的中文标题没有任何空格所以不会在词边界上-1.png',
    ],
  ])('%j at %i', (title, position, uri, taken, name) => {
    const set = new Set<string>(taken);
    expect(importImageName(title, position, uri, set)).toBe(name);
    expect(set.has(name)).toBe(true);
  });
});

describe('composeImportedDraft', () => {
  const base = { title: '', markdown: '', url: 'https://www.ex.com/a', byline: '', publishedTime: '' };
  it('writes heading, source line and body', () => {
    expect(composeImportedDraft({ ...base, title: 'T', byline: 'Ann', publishedTime: '2024-05-01T08:00:00Z' }, 'Body')).toBe(
      '# T\n\n> 来源：[ex.com](https://www.ex.com/a) · Ann · 2024-05-01\n\nBody\n',
    );
    expect(composeImportedDraft({ ...base, url: 'odd' }, '')).toBe('> 来源：[odd](odd)\n\n\n');
  });
});

describe('importWebPage', () => {
  it('stores each distinct image once and rewrites every link to it', async () => {
    servePng(1, 2);
    server.routes.set(img(2), { type: 'image/png', body: PNG, delay: 30 });
    article(`![a](${img(1)})\n\n![b](${img(2)}) ![a again](${img(1)})\n\n![gone](${img(9)})`, { title: 'a b' });
    const ws = fakeWorkspace();
    const progress: [number, number][] = [];
    const result = await importWebPage('https://ex.com/p', {
      withImages: true,
      addImage: ws.addImage,
      taken: new Set(['a-b-1.png']),
      onProgress: (done, total) => progress.push([done, total]),
    });
    expect(result).toEqual({
      title: 'a b',
      saved: 2,
      missed: 1,
      markdown:
        '# a b\n\n> 来源：[ex.com](https://ex.com/p)\n\n' +
        `![a](images/a-b-1-2.png)\n\n![b](images/a-b-2.png) ![a again](images/a-b-1-2.png)\n\n![gone](${img(9)})\n`,
    });
    expect(server.seen.filter((r) => r.url === img(1))).toHaveLength(1);
    expect(progress).toEqual([
      [1, 3],
      [2, 3],
      [3, 3],
    ]);
  });

  it('downloads the first 60 images only and counts the rest as missed', async () => {
    const numbers = Array.from({ length: 61 }, (_, i) => i + 1);
    servePng(...numbers);
    article(numbers.map((n) => `![](${img(n)})`).join('\n'));
    const ws = fakeWorkspace();
    const result = await importWebPage('https://ex.com/p', { withImages: true, addImage: ws.addImage, taken: new Set() });
    expect(result).toMatchObject({ saved: 60, missed: 1 });
    expect(server.seen.some((r) => r.url === img(61))).toBe(false);
    expect(result.markdown).toContain(`![](${img(61)})`);
    expect(result.markdown).toContain('![](images/web-60.png)');
  });

  it('keeps images over 12 MiB, unwritable and refused ones remote', async () => {
    // Decoded sizes from the base64 length: 16,777,216 chars are 12,582,912 bytes.
    imageDataCache.set(img(1), 'data:image/png;base64,' + 'A'.repeat(16_777_216));
    imageDataCache.set(img(2), 'data:image/png;base64,' + 'A'.repeat(16_777_218));
    servePng(3, 4);
    article([1, 2, 3, 4].map((n) => `![](${img(n)})`).join('\n'));
    const ws = fakeWorkspace();
    ws.addImage.mockImplementation(async (name: string) => {
      if (name === 'web-3.png') throw new Error('disk full');
      if (name === 'web-4.png') return undefined as unknown as string;
      return 'images/' + name;
    });
    const result = await importWebPage('https://ex.com/p', { withImages: true, addImage: ws.addImage, taken: new Set() });
    expect(result).toMatchObject({ saved: 1, missed: 3 });
    expect(result.markdown).toContain(`![](images/web-1.png)\n![](${img(2)})\n![](${img(3)})\n![](${img(4)})`);
    expect(warn).toHaveBeenCalledWith('导入图片写盘失败', img(3), expect.any(Error));
  });

  it('asks the native side to stop an image at the size the import keeps', async () => {
    servePng(1);
    article(`![](${img(1)})`);
    const ws = fakeWorkspace();
    await importWebPage('https://ex.com/p', { withImages: true, addImage: ws.addImage, taken: new Set() });
    const imageCall = vi.mocked(nativeFetch).mock.calls.find(([u]) => u === img(1));
    expect(imageCall?.[1]).toMatchObject({ maxBytes: MAX_IMPORT_IMAGE_BYTES });
  });

  it('leaves links remote with images off, and stops storing when aborted', async () => {
    servePng(1, 2, 3, 4, 5);
    article([1, 2, 3, 4, 5].map((n) => `![](${img(n)})`).join('\n'));
    const ws = fakeWorkspace();
    const off = await importWebPage('https://ex.com/p', { withImages: false, addImage: ws.addImage, taken: new Set() });
    expect(off).toMatchObject({ saved: 0, missed: 0 });
    expect(ws.addImage).not.toHaveBeenCalled();

    const stop = new AbortController();
    const aborted = importWebPage('https://ex.com/p', {
      withImages: true,
      addImage: ws.addImage,
      taken: new Set(),
      signal: stop.signal,
      onProgress: () => stop.abort(),
    });
    await expect(aborted).rejects.toThrow('已取消');
    expect(ws.addImage.mock.calls.length).toBeLessThan(5);
  });
});

describe('the Workspace import handler', () => {
  function host(newDraft = vi.fn(async (name: string) => ({ id: name + '.md', name }))) {
    const ws = fakeWorkspace();
    const vault = { addImage: ws.addImage, newDraft, setPrefs: vi.fn() };
    const flashStatus = vi.fn();
    return { vault, flashStatus, host: { vault: () => vault as never, imageNames: () => ['web-1.png'], flashStatus } };
  }

  it('creates the draft in the folder, opens it and reports images', async () => {
    servePng(1, 2);
    article(`![](${img(1)}) ![](${img(2)}) ![](${img(3)})`);
    const h = host();
    const steps: string[] = [];
    await runImport(h.host, 'https://ex.com/p', 'notes/web', true, (text) => steps.push(text));
    expect(h.vault.newDraft).toHaveBeenCalledWith(
      '网页导入',
      expect.stringMatching(/^> 来源：\[ex\.com\]\(https:\/\/ex\.com\/p\)\n\n!\[\]\(images\/web-1-2\.png\)/),
      'notes/web',
    );
    expect(h.vault.setPrefs).toHaveBeenCalledWith({ activeId: '网页导入.md' });
    expect(h.flashStatus).toHaveBeenCalledWith('已导入「网页导入」，存了 2 张图（1 张没抓到，正文里还是外链）');
    expect(steps).toEqual(['正在存图 1/3…', '正在存图 2/3…', '正在存图 3/3…']);
  });

  it('rejects with the fetch failure and creates nothing', async () => {
    server.routes.set(READER_ENDPOINT, { status: 451 });
    const h = host();
    await expect(runImport(h.host, 'https://ex.com/p', '', true, () => {})).rejects.toThrow('这个页面拒绝被抓取。');
    expect(h.vault.newDraft).not.toHaveBeenCalled();
  });
});
