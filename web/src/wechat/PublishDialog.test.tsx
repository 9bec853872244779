import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';

const shell = vi.hoisted(() => ({ nativeFetch: vi.fn(), invokeCommand: vi.fn(async () => ({})) }));
// The shell's pure helpers (base64) stay real; only what reaches the native side is faked.
vi.mock('../shell', async (real) => ({ ...(await real<typeof import('../shell')>()), ...shell }));
vi.mock('../preview', async (real) => ({
  ...(await real<typeof import('../preview')>()),
  measureRemoteImage: vi.fn(async () => null),
}));
vi.mock('../common', async (original) => {
  const real = await original<typeof import('../common')>();
  return {
    ...real,
    fitImageToBytes: vi.fn(async (d: string) => d),
    measureImage: vi.fn(async (d: string) => ({ w: 1080, h: 720, bytes: real.dataUrlBytes(d) })),
  };
});

import { loadAppConfig, removeAppConfig } from '../common';
import { currentWechatAccount, updateWechatAccount } from './account';
import { PublishDialog, type PublishDialogProps } from './PublishDialog';
import { fakeWechat, PNG_1PX } from '../testing/wechat';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let mount: Root;
let host: HTMLDivElement;
let wx: ReturnType<typeof fakeWechat>;

function show(props: Partial<PublishDialogProps> = {}) {
  const all: PublishDialogProps = {
    open: true,
    onClose: vi.fn(),
    defaultTitle: '默认标题',
    buildHtml: vi.fn(async () => `<section><h1>默认标题</h1><p>正文</p><img src="${PNG_1PX}"></section>`),
    onFlash: vi.fn(),
    onOpenSettings: vi.fn(),
    target: null,
    targetDigest: '',
    onOpenDraftBox: vi.fn(),
    onClearTarget: vi.fn(),
    ...props,
  };
  act(() => mount.render(<PublishDialog {...all} />));
  return all;
}

const q = <T extends Element>(sel: string) => document.querySelector(sel) as T;
const submit = async () => {
  await act(async () => q<HTMLButtonElement>('.publish-submit').click());
  // The button stays disabled while the pipeline runs; how many turns that takes depends on
  // the images it decodes and on how busy the machine is, so wait for it rather than count.
  await vi.waitFor(
    async () => {
      await act(() => new Promise((r) => setTimeout(r, 0)));
      expect(q<HTMLButtonElement>('.publish-submit').disabled).toBe(false);
    },
    { timeout: 10_000, interval: 5 },
  );
};
const footText = () => q<HTMLElement>('.modal-foot').textContent ?? '';

beforeAll(() => loadAppConfig());
beforeEach(() => {
  for (const key of ['wechat', 'wechat-token', 'wechat-uploads']) removeAppConfig(key);
  wx = fakeWechat(shell.nativeFetch);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  host = document.createElement('div');
  document.body.append(host);
  mount = createRoot(host);
});
afterEach(() => {
  act(() => mount.unmount());
  host.remove();
  vi.restoreAllMocks();
});

describe('PublishDialog', () => {
  it('asks for credentials first and sends nothing', async () => {
    const props = show();
    expect(q('.account-dot.off')).not.toBeNull();
    expect(q('.account-settings').textContent).toBe('去填');
    await submit();
    expect(footText()).toContain('还没填公众号凭据 —— 去「设置」里填 AppID 与 AppSecret');
    expect(props.buildHtml).not.toHaveBeenCalled();
  });

  it('lists every failed pre-check together', async () => {
    updateWechatAccount({ appid: 'wx1', secret: 's1' });
    show({ defaultTitle: '', buildHtml: async () => '<section> </section>' });
    await submit();
    expect(q('.form-error').textContent).toBe('发布前检查未通过：\n• 标题不能为空\n• 正文不能为空\n• 缺少封面：请选择一张封面图');
    expect(wx.sent).toHaveLength(0);
  });

  it('publishes, flashes the outcome and closes', async () => {
    updateWechatAccount({ appid: 'wx1', secret: 's1' });
    const props = show();
    expect(q<HTMLInputElement>('input[placeholder="必填，最多 32 字"]').value).toBe('默认标题');
    await submit();
    expect(props.onFlash).toHaveBeenCalledWith('已推送到草稿箱（换图 1 张，最小长边 1080px）');
    expect(props.onClose).toHaveBeenCalled();
    expect(wx.sent.map((r) => r.path)).toEqual([
      '/cgi-bin/stable_token',
      '/cgi-bin/draft/count',
      '/cgi-bin/material/add_material',
      '/cgi-bin/draft/add',
    ]);
  });

  it('shows an update target and the connection failure in its footer', async () => {
    updateWechatAccount({ appid: 'wx1', secret: 's1' });
    wx.on('/cgi-bin/draft/count', () => ({ json: { errcode: 48001, errmsg: 'api unauthorized' } }));
    const target = { mediaId: 'D', index: 0, thumbMediaId: 'T', title: '旧标题' };
    const props = show({ target, targetDigest: '旧摘要' });
    expect(q('h2').textContent).toBe('更新草稿');
    expect(q('.target-title').textContent).toBe('旧标题');
    expect(q<HTMLInputElement>('input[placeholder="留空则取正文开头"]').value).toBe('旧摘要');
    await submit();
    expect(q('.form-error').textContent).toBe('凭据没问题，但草稿箱接口调不了。微信原话：\napi unauthorized');
    expect(props.onFlash).not.toHaveBeenCalled();
    expect(q('.publish-submit').textContent).toBe('更新这篇草稿');
  });

  it('stores the publish settings on the account at once', () => {
    show();
    const author = q<HTMLInputElement>('input[placeholder="可空，最多 16 字"]');
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(author, '作者甲');
      author.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => q<HTMLInputElement>('.checkbox-field input').click());
    expect(currentWechatAccount()).toMatchObject({ author: '作者甲', openComment: false });
  });
});
