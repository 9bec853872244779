import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startStandIn, standInFetch, type StandInServer } from '../testing/standInServer';

let server: StandInServer;
// The shell's pure helpers (base64) stay real; only what reaches the native side is faked.
vi.mock('../shell', async (real) => ({
  ...(await real<typeof import('../shell')>()),
  nativeFetch: vi.fn(standInFetch(() => server)),
  invokeCommand: vi.fn(async () => null),
}));

const { nativeFetch } = await import('../shell');
const { loadAppConfig } = await import('../common');
const { fetchArticle, READER_ENDPOINT } = await import('./fetchArticle');
const { isWechatArticleUrl } = await import('./wechatArticle');
const { ARTICLE_MAX_BYTES } = await import('./article');
const { setReaderKey } = await import('./readerSettings');

const READER = READER_ENDPOINT;
const WX = 'https://mp.weixin.qq.com/s/AbC';

beforeAll(async () => {
  server = await startStandIn();
  await loadAppConfig();
});
afterAll(() => server.close());
beforeEach(() => {
  server.routes.clear();
  server.seen.length = 0;
  setReaderKey('');
});

const reader = (body: string, status = 200, type = 'application/json') => server.routes.set(READER, { status, type, body });
const failure = (url: string) =>
  fetchArticle(url).then(
    () => '(no failure)',
    (err: Error) => err.message,
  );

describe('routing', () => {
  it.each([
    ['http://mp.weixin.qq.com/s/x', true],
    ['https://MP.WEIXIN.QQ.COM/s/x', true],
    ['https://sub.mp.weixin.qq.com/s/x', false],
    ['https://mp.weixin.qq.com.example.com/s/x', false],
    ['not a url', false],
  ])('%s is a WeChat article: %s', (url, wechat) => {
    expect(isWechatArticleUrl(url)).toBe(wechat);
  });

  it('sends other pages to the reader as a form POST, with the key only when there is one', async () => {
    reader(JSON.stringify({ data: { title: 'T', content: 'Body', url: 'https://ex.com/a' } }));
    const page = 'https://sub.mp.weixin.qq.com/s/x?a=1&b=2';
    expect(await fetchArticle(page)).toEqual({
      title: 'T',
      markdown: 'Body',
      url: 'https://ex.com/a',
      byline: '',
      publishedTime: '',
    });
    setReaderKey('  jina_abc  ');
    await fetchArticle(page);
    const [plain, keyed] = server.seen;
    expect(plain).toMatchObject({ method: 'POST', url: READER, body: 'url=' + encodeURIComponent(page) });
    expect(plain.headers).toMatchObject({
      accept: 'application/json',
      'content-type': 'application/x-www-form-urlencoded',
      'x-retain-images': 'all',
      'x-base': 'final',
      'x-timeout': '30',
    });
    expect(plain.headers.authorization).toBeUndefined();
    expect(keyed.headers.authorization).toBe('Bearer jina_abc');
    // The native side stops an answer longer than an article can be.
    expect(vi.mocked(nativeFetch).mock.calls.slice(-1)[0]?.[1]).toMatchObject({ maxBytes: ARTICLE_MAX_BYTES });
  });
});

describe('reader answers', () => {
  it('words the reader status, with and without a key', async () => {
    reader('{}', 429);
    expect(await failure('https://ex.com/a')).toBe(
      '请求太频繁了（不填 key 是每分钟 20 次）。等一分钟再试，或者去设置里填一个免费 key。',
    );
    setReaderKey('jina_x');
    expect(await failure('https://ex.com/a')).toBe('请求太频繁了，等一会儿再试。');
    reader('', 402);
    expect(await failure('https://ex.com/a')).toBe('Jina 这个 key 的额度用完了。清空 key 就回到免费额度，或者去 jina.ai 充值。');
    reader('', 503);
    expect(await failure('https://ex.com/a')).toBe('Jina 那边出错了（HTTP 503），稍后再试。');
  });

  it('fails on the site status even when content came back', async () => {
    reader(JSON.stringify({ code: 200, data: { httpStatus: 410, content: 'Gone but here', title: 'x' } }));
    expect(await failure('https://ex.com/a')).toBe('这个链接打不开了（对方返回 404）。检查一下地址对不对。');
  });

  it('reads JSON without a usable body in the text form', async () => {
    const text = JSON.stringify({ data: { title: 'T', content: '   ', text: 7 } });
    reader(text);
    expect(await fetchArticle('https://ex.com/a')).toMatchObject({ title: '', markdown: text, url: 'https://ex.com/a' });
  });

  it('reads the text form', async () => {
    reader(
      'Title: A\nURL Source: https://ex.com/final\nPublished Time: 2024-05-01T08:00:00Z\n\nMarkdown Content:\n# A\n\nBody\n',
      200,
      'text/plain',
    );
    expect(await fetchArticle('https://ex.com/a')).toEqual({
      title: 'A',
      markdown: 'Body',
      url: 'https://ex.com/final',
      byline: '',
      publishedTime: '2024-05-01T08:00:00Z',
    });
  });

  it('fails on an empty article', async () => {
    reader(JSON.stringify({ data: { title: 'T', content: '[](https://ex.com/#a)\n\n====' } }));
    expect(await failure('https://ex.com/a')).toBe('抓回来是空的 —— 这个页面多半要登录才看得到正文。');
  });
});

describe('reader request failures', () => {
  const hanging = (_url: string, init: { signal?: AbortSignal | null } = {}) =>
    new Promise<never>((_, reject) => {
      init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
    });

  it('names the reader host when it cannot be reached', async () => {
    vi.mocked(nativeFetch).mockRejectedValueOnce(new Error('connection refused'));
    expect(await failure('https://ex.com/a')).toBe('连不上 r.jina.ai：connection refused');
  });

  it('gives up after 90 seconds, and says cancelled when the caller aborts', async () => {
    vi.useFakeTimers();
    try {
      vi.mocked(nativeFetch).mockImplementationOnce(hanging as never);
      const slow = failure('https://ex.com/a');
      await vi.advanceTimersByTimeAsync(89_999);
      vi.mocked(nativeFetch).mockImplementationOnce(hanging as never);
      const caller = new AbortController();
      const cancelled = fetchArticle('https://ex.com/b', caller.signal).catch((err: Error) => err.message);
      caller.abort();
      expect(await cancelled).toBe('已取消');
      await vi.advanceTimersByTimeAsync(1);
      expect(await slow).toBe('抓取超时了，这个页面可能加载太慢。');
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('WeChat articles', () => {
  const page = (body: string, head = '') =>
    server.routes.set(WX, { type: 'text/html', body: `<!doctype html><html><head>${head}</head><body>${body}</body></html>` });

  it('scrapes title, byline, time and body directly', async () => {
    page(
      '<h1 id="activity-name">\n  A  Title \n</h1><span id="js_author_name">Ann</span><a id="js_name"> Daily  News </a>' +
        '<div id="js_content"><p>Hello <strong>world</strong></p><script>alert(1)</script></div>' +
        '<script>var oriCreateTime = "1700000000"; var ct = "1";</script>',
    );
    expect(await fetchArticle(WX)).toEqual({
      title: 'A Title',
      markdown: 'Hello **world**',
      url: WX,
      byline: 'Ann · Daily News',
      publishedTime: '2023-11-14T22:13:20.000Z',
    });
    expect(server.seen[0].method).toBe('GET');
    expect(server.seen[0].headers['user-agent']).toMatch(/Chrome\/126\.0\.0\.0 Safari/);
    expect(server.seen[0].headers['accept-language']).toBe('zh-CN,zh;q=0.9');
    expect(vi.mocked(nativeFetch).mock.calls.slice(-1)[0]?.[1]).toMatchObject({ maxBytes: ARTICLE_MAX_BYTES });
  });

  it('gives empty byline and time when the page has none', async () => {
    page('<span id="js_author_name"> </span><div id="js_content"><p>x</p></div><script>create_time = "12345"</script>');
    expect(await fetchArticle(WX)).toMatchObject({ byline: '', publishedTime: '', title: '' });
  });

  it.each([
    ['<p>当前环境异常，完成验证后即可继续访问</p>', '微信要求验证后才让访问这篇文章。在浏览器里打开一次通过验证，过一会儿再试。'],
    ['<p>该内容已被发布者删除</p>', '这篇文章已经被发布者删除了。'],
    ['<p>nothing here</p>', '这个链接里没有文章正文 —— 确认一下是不是文章页的地址。'],
  ])('a page without the article: %s', async (body, message) => {
    page(body);
    expect(await failure(WX)).toBe(message);
  });

  it('words a failed page request', async () => {
    server.routes.set(WX, { status: 500, body: 'oops' });
    expect(await failure(WX)).toBe('打不开这篇文章（HTTP 500）。');
    vi.mocked(nativeFetch).mockRejectedValueOnce(new Error('reset'));
    expect(await failure(WX)).toBe('打不开这篇文章：reset');
  });
});
