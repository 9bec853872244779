import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({ nativeFetch: vi.fn(), invokeCommand: vi.fn(async () => ({})) }));
// The shell's pure helpers (base64) stay real; only what reaches the native side is faked.
vi.mock('../shell', async (real) => ({ ...(await real<typeof import('../shell')>()), ...shell }));
vi.mock('../common', async (original) => {
  const real = await original<typeof import('../common')>();
  return {
    ...real,
    fitImageToBytes: vi.fn(async (d: string) => d),
    measureImage: vi.fn(async (d: string) => ({ w: 800, h: 600, bytes: real.dataUrlBytes(d) })),
  };
});

import { getAppConfig, loadAppConfig, removeAppConfig, setAppConfig } from '../common';
import { WechatError } from './errors';
import { addDraft, normalizeWechatImageUrl, testWechatConnection, updateDraft, uploadBodyImage, uploadCover } from './client';
import { callWechat, multipartFileName } from './transport';
import { currentWechatAccount, subscribeWechatAccount, updateWechatAccount } from './account';
import { getAccessToken } from './tokenCache';
import { uploadCacheKey } from './uploadCache';
import type { ArticleRecord, WechatAccount } from './types';
import { fakeWechat, PNG_1PX } from '../testing/wechat';

const account: WechatAccount = { appid: 'wx1', secret: 's1', author: '', sourceUrl: '', openComment: true };
const TOKEN_PATH = '/cgi-bin/stable_token';
const MATERIAL_PATH = '/cgi-bin/material/add_material';
let wx: ReturnType<typeof fakeWechat>;

beforeAll(() => loadAppConfig());
beforeEach(() => {
  for (const key of ['wechat', 'wechat-token', 'wechat-uploads']) removeAppConfig(key);
  wx = fakeWechat(shell.nativeFetch);
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('WechatError', () => {
  const ipMsg = 'invalid ip 203.0.113.7 ipv6 ::ffff, not in whitelist rid: 1';
  it.each([
    [40001, 'bad secret', 'AppSecret 不对，或这个 AppID 不是公众号的', undefined],
    [-1, 'system error', '微信服务端繁忙，稍后重试', undefined],
    [45166, 'invalid content', '微信返回了一个错误', undefined],
    [40164, ipMsg, '出口 IP 不在白名单里 —— 白名单是强制的，必须把下面这个 IP 填进控制台：203.0.113.7', '203.0.113.7'],
    [40013, ipMsg, 'AppID 不合法', '203.0.113.7'],
  ])('code %i explains itself on the first line and quotes WeChat on the second', (code, raw, first, ip) => {
    const err = new WechatError(code, raw);
    expect(err.name).toBe('WechatError');
    expect(err.message).toBe(`${first}\n[errcode ${code}] ${raw}`);
    expect(err.blockedIp).toBe(ip);
  });

  it('only a numeric errcode other than 0 fails an answer', async () => {
    wx.on('/cgi-bin/draft/count', () => ({ json: { errcode: 0, total_count: 1 } }));
    await expect(callWechat('probe', { token: 't' })).resolves.toMatchObject({ total_count: 1 });
    wx.on('/cgi-bin/draft/count', () => ({ json: { errcode: '40001', total_count: 1 } }));
    await expect(callWechat('probe', { token: 't' })).resolves.toMatchObject({ total_count: 1 });
    wx.on('/cgi-bin/draft/count', () => ({ status: 500, json: { errcode: 42001, errmsg: 'expired' } }));
    await expect(callWechat('probe', { token: 't' })).rejects.toMatchObject({ errcode: 42001, raw: 'expired' });
  });

  it('transport failures carry the reason without the token, or stand alone without one', async () => {
    shell.nativeFetch.mockRejectedValueOnce(new Error('timed out'));
    await expect(callWechat('probe', { token: 't' })).rejects.toThrow(/^连不上微信接口：timed out$/);
    shell.nativeFetch.mockRejectedValueOnce(
      '网络请求失败：Error transferring https://api.test/x?access_token=SEKRIT-TOKEN-42 - server replied',
    );
    await expect(callWechat('probe', { token: 'SEKRIT-TOKEN-42' })).rejects.toThrow(
      '连不上微信接口：网络请求失败：Error transferring https://api.test/x?access_token=*** - server replied',
    );
    shell.nativeFetch.mockRejectedValueOnce(new Error(''));
    await expect(callWechat('probe', { token: 't' })).rejects.toThrow(/^连不上微信接口$/);
  });
});

describe('access token', () => {
  it('is fetched with trimmed credentials, then reused without a request', async () => {
    await expect(getAccessToken({ ...account, appid: ' wx1 ', secret: 's1 ' })).resolves.toBe('TOKEN-1');
    expect(wx.to(TOKEN_PATH)[0].json).toEqual({ grant_type: 'client_credential', appid: 'wx1', secret: 's1' });
    // The cache holds the AppID as the account held it, untrimmed.
    expect(JSON.parse(getAppConfig('wechat-token')!).appid).toBe(' wx1 ');
    await getAccessToken({ ...account, appid: ' wx1 ' });
    expect(wx.to(TOKEN_PATH)).toHaveLength(1);
  });

  it('is not used for another AppID', async () => {
    setAppConfig('wechat-token', JSON.stringify({ appid: 'other', token: 'OLD', expiresAt: Date.now() + 1e6 }));
    await expect(getAccessToken(account)).resolves.toBe('TOKEN-1');
    expect(JSON.parse(getAppConfig('wechat-token')!)).toMatchObject({ appid: 'wx1', token: 'TOKEN-1' });
  });

  it.each([
    ['missing', undefined, 6900],
    ['300 s', 300, 60],
  ])('with expires_in %s it is reused for %i s', async (_l, expiresIn, reuse) => {
    vi.useFakeTimers({ now: 1_000_000, toFake: ['Date'] });
    wx.on(TOKEN_PATH, () => ({ json: { access_token: 'T', expires_in: expiresIn } }));
    await getAccessToken(account);
    expect(JSON.parse(getAppConfig('wechat-token')!).expiresAt).toBe(1_000_000 + reuse * 1000);
    vi.setSystemTime(1_000_000 + reuse * 1000 - 1);
    await getAccessToken(account);
    expect(wx.to(TOKEN_PATH)).toHaveLength(1);
    vi.setSystemTime(1_000_000 + reuse * 1000);
    await getAccessToken(account);
    expect(wx.to(TOKEN_PATH)).toHaveLength(2);
  });

  it('fails without credentials before sending, and on an answer without a token', async () => {
    await expect(getAccessToken({ ...account, secret: '  ' })).rejects.toThrow(/^缺少 AppID \/ AppSecret$/);
    expect(wx.sent).toHaveLength(0);
    wx.on(TOKEN_PATH, () => ({ json: { expires_in: 7200 } }));
    await expect(getAccessToken(account)).rejects.toThrow(/^没拿到 access_token$/);
  });

  it.each([
    [42001, true],
    [40001, true],
    [40014, true],
    [45009, false],
  ])('an answer %i to a call with the cached token forgets it: %s', async (code, forgotten) => {
    wx.on(TOKEN_PATH, () => ({ json: { access_token: 'OLD', expires_in: 7200 } }));
    const token = await getAccessToken(account);
    wx.on('/cgi-bin/draft/add', () => ({ json: { errcode: code, errmsg: 'no' } }));
    await expect(addDraft(token, {} as ArticleRecord)).rejects.toMatchObject({ errcode: code });
    wx.on(TOKEN_PATH, () => ({ json: { access_token: 'FRESH', expires_in: 7200 } }));
    await expect(getAccessToken(account)).resolves.toBe(forgotten ? 'FRESH' : 'OLD');
  });

  it('keeps a token fetched meanwhile when an older one is refused', async () => {
    setAppConfig('wechat-token', JSON.stringify({ appid: 'wx1', token: 'NEWER', expiresAt: Date.now() + 1e6 }));
    wx.on('/cgi-bin/draft/add', () => ({ json: { errcode: 42001, errmsg: 'expired' } }));
    await expect(addDraft('OLDER', {} as ArticleRecord)).rejects.toMatchObject({ errcode: 42001 });
    await expect(getAccessToken(account)).resolves.toBe('NEWER');
  });

  it('survives a change of author but not of AppID or AppSecret, even back and forth', () => {
    updateWechatAccount(account);
    const seen: string[] = [];
    subscribeWechatAccount(() => seen.push(currentWechatAccount().author));
    const cached = JSON.stringify({ appid: 'wx1', token: 'T', expiresAt: Date.now() + 1e6 });
    setAppConfig('wechat-token', cached);
    updateWechatAccount({ author: 'me', sourceUrl: 'https://x.test' });
    expect(getAppConfig('wechat-token')).toBe(cached);
    updateWechatAccount({ secret: 's2' });
    expect(getAppConfig('wechat-token')).toBeNull();
    updateWechatAccount({ secret: 's1' });
    setAppConfig('wechat-token', cached);
    updateWechatAccount({ appid: 'wx2' });
    updateWechatAccount({ appid: 'wx1' });
    expect(getAppConfig('wechat-token')).toBeNull();
    expect(seen).toEqual(['me', 'me', 'me', 'me', 'me']);
    expect(JSON.parse(getAppConfig('wechat')!)).toEqual({ ...account, author: 'me', sourceUrl: 'https://x.test' });
  });

  it('an unreadable account reads as the defaults; stored fields lie over them', () => {
    setAppConfig('wechat', '{oops');
    expect(currentWechatAccount()).toEqual({ appid: '', secret: '', author: '', sourceUrl: '', openComment: true });
    setAppConfig('wechat', JSON.stringify({ appid: 'wx9', openComment: false }));
    expect(currentWechatAccount()).toMatchObject({ appid: 'wx9', secret: '', openComment: false });
  });
});

describe('connection test', () => {
  it('always fetches a fresh token and reports the draft count', async () => {
    setAppConfig('wechat-token', JSON.stringify({ appid: 'wx1', token: 'OLD', expiresAt: Date.now() + 1e6 }));
    await expect(testWechatConnection(account)).resolves.toEqual({
      canPublish: true,
      message: '连接正常，草稿箱接口可用（草稿箱现有 3 篇）',
    });
    expect(wx.to('/cgi-bin/draft/count')[0].query.get('access_token')).toBe('TOKEN-1');
  });

  it('reports a missing draft permission with WeChat own words instead of failing', async () => {
    wx.on('/cgi-bin/draft/count', () => ({ json: { errcode: 48001, errmsg: 'api unauthorized rid: 9' } }));
    await expect(testWechatConnection(account)).resolves.toEqual({
      canPublish: false,
      message: '凭据没问题，但草稿箱接口调不了。微信原话：\napi unauthorized rid: 9',
    });
  });
});

describe('image material', () => {
  it('keys the cache by a SHA-256 prefix', async () => {
    await expect(uploadCacheKey('abc')).resolves.toBe('a9db1124231809bdc8b6357c');
  });

  it.each([
    ['photo.webp', 'image/jpeg', 'photo.jpg'],
    ['', 'image/png', 'image.png'],
    ['shot', 'image/png', 'shot.png'],
    ['cover', '', 'cover.jpg'],
    ['A.JPEG', 'image/png', 'A.JPEG'],
  ])('file name %j of type %j goes up as %j', (name, mime, out) => {
    expect(multipartFileName(name, mime)).toBe(out);
  });

  it.each([
    ['http://mmbiz.qpic.cn/a/0', 'https://mmbiz.qpic.cn/a/0?from=appmsg'],
    ['https://mmbiz.qpic.cn/a/0?wx_fmt=png', 'https://mmbiz.qpic.cn/a/0?wx_fmt=png&from=appmsg'],
    ['HTTP://mmbiz.qpic.cn/a/0?from=appmsg', 'https://mmbiz.qpic.cn/a/0?from=appmsg'],
  ])('normalises %s', (url, out) => {
    expect(normalizeWechatImageUrl(url)).toBe(out);
  });

  it('uploads one data URL once, as a media part with its type and name', async () => {
    const first = await uploadBodyImage('tok', { dataUrl: PNG_1PX }, 'logo');
    expect(first).toEqual({
      url: 'https://mmbiz.qpic.cn/mmbiz_png/m1/0?from=appmsg',
      mediaId: 'MEDIA-1',
      measured: { w: 800, h: 600, bytes: 70 },
    });
    const [req] = wx.to(MATERIAL_PATH);
    expect(req.query.get('access_token')).toBe('tok');
    expect(req.query.get('type')).toBe('image');
    const media = req.form!.get('media') as File;
    expect([media.name, media.type, media.size]).toEqual(['logo.png', 'image/png', 70]);
    const again = await uploadBodyImage('tok', { dataUrl: PNG_1PX }, 'logo');
    expect(again).toEqual({ url: first.url, mediaId: 'MEDIA-1' });
    expect(wx.to(MATERIAL_PATH)).toHaveLength(1);
  });

  it('downloads an address with its origin as Referer, and names a failed download', async () => {
    wx.on('img.test/pic.webp', () => ({ bytes: new Uint8Array([1, 2, 3]), type: 'image/webp' }));
    const up = await uploadBodyImage('tok', { url: 'https://img.test/pic.webp' }, 'pic.webp');
    expect(up.measured).toBeUndefined();
    expect(wx.sent[0].headers.Referer).toBe('https://img.test');
    expect((wx.to(MATERIAL_PATH)[0].form!.get('media') as File).name).toBe('pic.jpg');
    await expect(uploadBodyImage('tok', { url: 'https://img.test/gone.png' }, 'x')).rejects.toThrow(
      /^连不上微信接口：拉取图片失败（HTTP 404）$/,
    );
    expect(wx.cancelledBodies).toBe(1);
  });

  it('gives up on an image host that does not answer at the time limit, naming the image', async () => {
    wx.on('img.test/slow.png', () => ({ hang: true }));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const upload = uploadBodyImage('tok', { url: 'https://img.test/slow.png' }, 'slow');
      const failed = expect(upload).rejects.toThrow(/^连不上微信接口：图片 https:\/\/img\.test\/slow\.png 60 秒内没有下载完$/);
      // The request is on its way once the image's address has been asked for.
      while (!wx.sent.some((r) => r.path === '/slow.png')) await new Promise((r) => setImmediate(r));
      await vi.advanceTimersByTimeAsync(60_000);
      await failed;
    } finally {
      vi.useRealTimers();
    }
    expect(wx.to(MATERIAL_PATH)).toHaveLength(0);
  });

  it('reads the old cache form for article images and ignores it for covers', async () => {
    const body = await uploadCacheKey(PNG_1PX);
    setAppConfig(
      'wechat-uploads',
      JSON.stringify({ [body]: 'http://mmbiz.qpic.cn/old/0', ['cover:' + body]: 'http://x', junk: 5 }),
    );
    await expect(uploadBodyImage('tok', { dataUrl: PNG_1PX }, 'a')).resolves.toEqual({
      url: 'https://mmbiz.qpic.cn/old/0?from=appmsg',
      mediaId: '',
    });
    await expect(uploadCover('tok', { dataUrl: PNG_1PX }, 'c')).resolves.toBe('MEDIA-1');
    const cache = JSON.parse(getAppConfig('wechat-uploads')!);
    expect(cache['cover:' + body]).toEqual({ url: 'http://mmbiz.qpic.cn/mmbiz_png/m1/0', mediaId: 'MEDIA-1' });
    expect(cache.junk).toBeUndefined();
    await uploadCover('tok', { dataUrl: PNG_1PX }, 'c');
    expect(wx.to(MATERIAL_PATH)).toHaveLength(1);
  });

  it.each([
    ['an article image', () => uploadBodyImage('t', { dataUrl: PNG_1PX }, 'a'), { media_id: 'M' }, '上传成功但没返回图片地址'],
    ['a cover', () => uploadCover('t', { dataUrl: PNG_1PX }, 'a'), { url: 'http://u' }, '封面上传成功但没返回 media_id'],
  ])('%s fails on an incomplete answer', async (_l, run, answer, text) => {
    wx.on(MATERIAL_PATH, () => ({ json: answer }));
    await expect(run()).rejects.toThrow(text);
    expect(getAppConfig('wechat-uploads')).toBeNull();
  });
});

describe('drafts', () => {
  const article: ArticleRecord = { title: 'T', content: '<p>x</p>', thumb_media_id: 'C', need_open_comment: 1 };

  it('adds with an array of one article and updates with the article itself', async () => {
    await expect(addDraft('tok', article)).resolves.toBe('DRAFT-NEW');
    await updateDraft('tok', 'DRAFT-OLD', 2, article);
    const [add] = wx.to('/cgi-bin/draft/add');
    const [update] = wx.to('/cgi-bin/draft/update');
    expect(add.json).toEqual({ articles: [article] });
    expect(add.headers['Content-Type']).toBe('application/json');
    expect(update.json).toEqual({ media_id: 'DRAFT-OLD', index: 2, articles: article });
  });
});
