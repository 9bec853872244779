import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({ nativeFetch: vi.fn(), invokeCommand: vi.fn(async () => ({})) }));
const remote = vi.hoisted(() => ({ measureRemoteImage: vi.fn() }));
// The shell's pure helpers (base64) stay real; only what reaches the native side is faked.
vi.mock('../shell', async (real) => ({ ...(await real<typeof import('../shell')>()), ...shell }));
vi.mock('../preview', async (real) => ({ ...(await real<typeof import('../preview')>()), ...remote }));
vi.mock('../common', async (original) => {
  const real = await original<typeof import('../common')>();
  return {
    ...real,
    fitImageToBytes: vi.fn(async (d: string) => d),
    measureImage: vi.fn(async (d: string) => ({ w: 800, h: 600, bytes: real.dataUrlBytes(d) })),
  };
});

import { getAppConfig, loadAppConfig, removeAppConfig } from '../common';
import { cleanForWechat, contentLimitError, escapeStyleQuotes, prePublishChecks } from './articleHtml';
import type { WechatAccount } from './types';
import { uploadArticleImages } from './imagePass';
import { publishDraft } from './publish';
import type { PublishRequest } from './publishTypes';
import { roundTripReport } from './roundTripReport';
import { fakeWechat, PNG_1PX } from '../testing/wechat';

const account: WechatAccount = { appid: 'wx1', secret: 's1', author: '', sourceUrl: '', openComment: true };
const MATERIAL = '/cgi-bin/material/add_material';
const ADD = '/cgi-bin/draft/add';
const CDN = 'https://mmbiz.qpic.cn/mmbiz_jpg/abc/0?wx_fmt=jpeg';
let wx: ReturnType<typeof fakeWechat>;
let progress: string[];

const request = (html: string, extra: Partial<PublishRequest> = {}): PublishRequest => ({
  title: ' 标题 ',
  html,
  digest: '',
  onProgress: (t) => progress.push(t),
  ...extra,
});

beforeAll(() => loadAppConfig());
beforeEach(() => {
  for (const key of ['wechat', 'wechat-token', 'wechat-uploads']) removeAppConfig(key);
  wx = fakeWechat(shell.nativeFetch);
  remote.measureRemoteImage.mockReset().mockResolvedValue(null);
  progress = [];
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('article HTML for WeChat', () => {
  it('unwraps dead links, drops image styles and escapes quotes in style attributes last', () => {
    const html =
      `<section style="font-family: 'Noto Serif'; color: red" data-line="1">` +
      `<a href="">空</a><a href="#fn1">脚注</a><a>无</a><a href="https://e.test/">网页</a>` +
      `<img style="width: 10px" src="x.png" alt="a'b"></section>`;
    const out = escapeStyleQuotes(cleanForWechat(html));
    expect(out).toBe(
      `<section style="font-family: &#39;Noto Serif&#39;; color: red" data-line="1">` +
        `空脚注无<a href="https://e.test/">网页</a><img src="x.png" alt="a'b"></section>`,
    );
  });

  it.each([
    ['x'.repeat(20_000), null],
    ['x'.repeat(20_001), '正文 20001 字符，超过微信 2 万字符上限'],
  ])('size check of %#', (html, text) => {
    expect(contentLimitError(html)).toBe(text);
  });

  const target = { mediaId: 'D', index: 0, thumbMediaId: 'THUMB', title: 't' };
  it.each([
    [
      'everything missing',
      '<section> </section>',
      { title: ' ', author: '' },
      ['标题不能为空', '正文不能为空', '缺少封面：请选择一张封面图'],
    ],
    [
      'a 33-character title and a long author',
      '<p>x</p><img src="a">',
      { title: 'x'.repeat(33), author: 'y'.repeat(17) },
      ['标题 33 字，超过微信 32 字上限', '作者超过微信 16 字上限'],
    ],
    ['images only', '<section><img src="a"></section>', { title: 't', author: '' }, []],
    ['text without image but a target with a cover', '<p>x</p>', { title: 't', author: '', target }, []],
    ['text without image or cover', '<p>x</p>', { title: 't', author: '' }, ['缺少封面：请选择一张封面图']],
  ])('pre-checks: %s', (_l, html, inputs, failures) => {
    expect(prePublishChecks(html, inputs)).toEqual(failures);
  });
});

describe('image pass', () => {
  it('uploads a repeated image once, counts both, and leaves WeChat images alone', async () => {
    const seen: string[] = [];
    const html = `<p>a</p><img src="${PNG_1PX}" alt="图/1"><img src="${CDN}"><img src="${PNG_1PX}">`;
    const pass = await uploadArticleImages('tok', html, (d, a) => seen.push(`${d}/${a}`));
    expect(seen).toEqual(['1/2', '2/2']);
    expect(pass).toMatchObject({ uploaded: 1, smallestEdge: 800, firstMediaId: 'MEDIA-1' });
    expect(pass.roundTrip).toBeUndefined();
    const srcs = [...pass.html.matchAll(/src="([^"]*)"/g)].map((m) => m[1]);
    const uploaded = 'https://mmbiz.qpic.cn/mmbiz_png/m1/0?from=appmsg';
    expect(srcs).toEqual([uploaded, CDN, uploaded]);
    expect((wx.to(MATERIAL)[0].form!.get('media') as File).name).toBe('图1.png');
  });

  it.each([
    ['图\r\n1', '图 1.png'],
    ['a\nX-Injected: b', 'a X-Injected b.png'],
    ['\r\n', 'image-1.png'],
  ])('an alt text %j uploads as %j', async (alt, name) => {
    await uploadArticleImages('tok', `<img src="${PNG_1PX}" alt="${alt}">`);
    expect((wx.to(MATERIAL)[0].form!.get('media') as File).name).toBe(name);
  });

  it('returns the input untouched when nothing qualifies', async () => {
    const html = `<p>x</p><img src="${CDN}"><img>`;
    await expect(uploadArticleImages('tok', html)).resolves.toEqual({ html, uploaded: 0 });
  });

  it('names the image of a failed download; WeChat errors pass unchanged', async () => {
    await expect(uploadArticleImages('tok', '<img src="images/a.png" alt="配图">')).rejects.toThrow(
      /^图片「配图」上传失败：连不上微信接口：/,
    );
    wx.on(MATERIAL, () => ({ json: { errcode: 45009, errmsg: 'freq' } }));
    await expect(uploadArticleImages('tok', `<img src="${PNG_1PX}">`)).rejects.toMatchObject({ errcode: 45009 });
  });

  it('measures the first fresh data-URL upload as stored and at /640', async () => {
    remote.measureRemoteImage.mockImplementation(async (url: string) =>
      url.includes('/640') ? { w: 640, h: 480, bytes: 40_960 } : { w: 800, h: 600, bytes: 102_400 },
    );
    const pass = await uploadArticleImages('tok', `<img src="${PNG_1PX}">`);
    expect(remote.measureRemoteImage.mock.calls.map((c) => c[0])).toEqual([
      'https://mmbiz.qpic.cn/mmbiz_png/m1/0?from=appmsg',
      'https://mmbiz.qpic.cn/mmbiz_png/m1/640?from=appmsg',
    ]);
    expect(console.log).toHaveBeenCalledWith('[核对] 传出 800×600 0KB → /0 存 800×600 100KB → 正文用的 /640 出 640×480 40KB');
    const report = roundTripReport(pass.roundTrip!);
    expect(report.kind).toBe('warn');
    expect(report.message.split('\n')).toEqual([
      '传出 800×600 0KB',
      '原图档 /0：800×600 100KB',
      '正文实际用的 /640：640×480 40KB',
      '',
      '读者看到的是被规格化后的那一档 —— 这是微信对接口上传图的固定行为，改不了。',
      '',
      '正文引用的地址：',
      'https://mmbiz.qpic.cn/mmbiz_png/m1/0?from=appmsg',
    ]);
  });
});

describe('publishDraft', () => {
  const article = `<section data-line="0"><h1>标题</h1><p>正文</p><img src="${PNG_1PX}" alt="p"></section>`;

  it('creates a new draft: steps in order, one article record without empty fields', async () => {
    const result = await publishDraft({ ...account, sourceUrl: ' https://src.test ' }, request(article));
    expect(result).toMatchObject({ mediaId: 'DRAFT-NEW', updated: false, uploaded: 1, smallestEdge: 800 });
    expect(progress).toEqual(['正在获取 access_token…', '正在上传图片 1/1…', '正在推送草稿…']);
    const record = (wx.to(ADD)[0].json!.articles as Record<string, unknown>[])[0];
    expect(Object.keys(record)).toEqual(['title', 'content', 'content_source_url', 'thumb_media_id', 'need_open_comment']);
    expect(record).toMatchObject({
      title: '标题',
      content_source_url: 'https://src.test',
      thumb_media_id: 'MEDIA-1',
      need_open_comment: 1,
    });
    expect(record.content).not.toContain('data-line');
    expect(record.content).toContain('https://mmbiz.qpic.cn/mmbiz_png/m1/0?from=appmsg');
  });

  it('updates a target, keeping its cover, with one record rather than an array', async () => {
    const target = { mediaId: 'DRAFT-OLD', index: 1, thumbMediaId: 'THUMB-OLD', title: '旧' };
    const result = await publishDraft(
      { ...account, author: ' 我 ', openComment: false },
      request('<p>x</p>', { target, digest: ' 摘 ' }),
    );
    expect(result).toMatchObject({ mediaId: 'DRAFT-OLD', updated: true, uploaded: 0 });
    const body = wx.to('/cgi-bin/draft/update')[0].json!;
    expect(body).toMatchObject({ media_id: 'DRAFT-OLD', index: 1 });
    expect(body.articles).toEqual({
      title: '标题',
      author: '我',
      digest: '摘',
      content: '<p>x</p>',
      thumb_media_id: 'THUMB-OLD',
      need_open_comment: 0,
    });
    expect(progress[progress.length - 1]).toBe('正在更新草稿…');
  });

  it('takes a picked cover first, else the first WeChat image of the body as cover material', async () => {
    await publishDraft(account, request(`<img src="${CDN}">`, { cover: { dataUrl: PNG_1PX, filename: 'c.png' } }));
    expect(wx.sent.filter((r) => r.path === MATERIAL)).toHaveLength(1);
    expect(progress).toContain('正在上传封面…');
    wx.on('mmbiz.qpic.cn/mmbiz_jpg/abc/0', () => ({ bytes: new Uint8Array([9]), type: 'image/jpeg' }));
    await publishDraft(account, request(`<p>x</p><img src="${CDN}" alt="">`));
    const record = (wx.to(ADD)[1].json!.articles as Record<string, unknown>[])[0];
    expect(record.thumb_media_id).toBe('MEDIA-2');
    expect((wx.to(MATERIAL)[1].form!.get('media') as File).name).toBe('cover.jpg');
    await expect(publishDraft(account, request('<p>x</p>'))).rejects.toThrow('缺少封面：正文里没有图片，请在下面单独选一张');
  });

  it('a second publish of the same article sends no image', async () => {
    await publishDraft(account, request(article));
    const again = await publishDraft(account, request(article));
    expect(wx.to(MATERIAL)).toHaveLength(1);
    expect(again).toMatchObject({ uploaded: 1, smallestEdge: undefined });
  });

  it('retries once after 40007 with an emptied upload cache; a second 40007 reaches the caller', async () => {
    wx.on(ADD, () => ({ json: { errcode: 40007, errmsg: 'invalid media_id' } }));
    await expect(publishDraft(account, request(article))).rejects.toMatchObject({ errcode: 40007 });
    expect(wx.to(MATERIAL)).toHaveLength(2);
    expect(wx.to(ADD)).toHaveLength(2);
    expect(progress).toContain('素材已失效，正在重新上传…');
  });

  it('stops at the content limit after uploading, and adds the sent size to a size rejection', async () => {
    const long = `<img src="${PNG_1PX}"><p>${'x'.repeat(20_000)}</p>`;
    await expect(publishDraft(account, request(long))).rejects.toThrow(/^正文 \d+ 字符，超过微信 2 万字符上限 —— 拆成两篇$/);
    expect(wx.to(MATERIAL)).toHaveLength(1);
    expect(wx.to(ADD)).toHaveLength(0);
    expect(getAppConfig('wechat-uploads')).not.toBeNull();

    wx.on('/cgi-bin/draft/update', () => ({ json: { errcode: 45166, errmsg: 'invalid content' } }));
    const target = { mediaId: 'D', index: 0, thumbMediaId: 'T', title: '' };
    await expect(publishDraft(account, request('<p>中</p>', { target }))).rejects.toThrow(
      '微信返回了一个错误\n[errcode 45166] invalid content\n\n实际发出的正文：8 字符 / 0KB（上限 2 万字符、1MB）',
    );
  });

  it('checks title and author itself', async () => {
    await expect(publishDraft(account, request('<p>x</p>', { title: 'x'.repeat(33) }))).rejects.toThrow(
      '标题 33 字，超过微信 32 字上限',
    );
    await expect(publishDraft({ ...account, author: 'y'.repeat(17) }, request('<p>x</p>'))).rejects.toThrow(
      '作者超过微信 16 字上限',
    );
    expect(wx.sent).toHaveLength(0);
  });
});
