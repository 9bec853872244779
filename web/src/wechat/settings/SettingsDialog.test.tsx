import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';

// The settings store's native side: every write and removal is recorded here.
const native = vi.hoisted(() => ({
  calls: [] as Array<{ name: string; args: Record<string, unknown> }>,
  failWrites: false,
}));
vi.mock('../../shell', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../shell')>()),
  invokeCommand: vi.fn(async (name: string, args: Record<string, unknown>) => {
    native.calls.push({ name, args });
    if (name === 'config_load') return {};
    if (native.failWrites) throw new Error('磁盘满了');
    return null;
  }),
}));
// The two network operations of the client are faked; the account store is the real one.
vi.mock('../client', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../client')>()),
  testWechatConnection: vi.fn(),
  getOutboundIp: vi.fn(),
}));

import { loadAppConfig, removeAppConfig, setAppConfig } from '../../common';
import { checkForUpdate, getUpdateState, installUpdate } from '../../update';
import { WechatError } from '../errors';
import { getOutboundIp, testWechatConnection } from '../client';
import { SettingsDialog } from './SettingsDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let mount: Root;
let onClose: () => void;
const testMock = vi.mocked(testWechatConnection);
const ipMock = vi.mocked(getOutboundIp);

async function render(open = true) {
  // Settles the version read as well.
  await act(async () => mount.render(<SettingsDialog open={open} onClose={onClose} onOpenUpdate={() => {}} />));
}
const $ = <T extends Element = HTMLElement>(sel: string) => document.querySelector(sel) as T | null;
const button = (text: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement | undefined;
const inputAfter = (label: string) =>
  [...document.querySelectorAll('label.field')]
    .find((l) => l.querySelector('.field-label')?.textContent === label)
    ?.querySelector('input') as HTMLInputElement;
function typeInto(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
async function click(el: Element | undefined | null) {
  await act(async () => {
    (el as HTMLElement).click();
  });
}
const writes = (key: string) =>
  native.calls.filter((c) => c.name === 'config_write' && c.args.key === key).map((c) => c.args.value as string);
const last = (values: string[]) => values[values.length - 1];
const removals = (key: string) => native.calls.filter((c) => c.name === 'config_remove' && c.args.key === key).length;

// The window's bridge, for the version and the updater.
const updater = { offer: null as null | { id: number; version: string } };
window.__SHELL__ = {
  invoke: async (name: string) => {
    if (name === 'app|version') return '0.1.3';
    if (name === 'updater|check') return updater.offer;
    if (name === 'updater|download_and_install') return new Promise(() => {});
    throw new Error(`no answer for ${name}`);
  },
  listen: async () => () => {},
};

beforeEach(async () => {
  native.failWrites = false;
  await loadAppConfig();
  for (const key of ['wechat', 'wechat-token', 'reader-key']) removeAppConfig(key);
  native.calls.length = 0;
  testMock.mockReset();
  ipMock.mockReset();
  onClose = vi.fn();
  mount = createRoot(document.createElement('div'));
});

afterEach(() => {
  act(() => mount.unmount());
  vi.useRealTimers();
});

describe('credentials', () => {
  it('stores trimmed credentials through the settings store, forgets the token on each change, and gates the test', async () => {
    await render();
    const test = () => button('测试连接')!;
    expect(test().disabled).toBe(true);

    typeInto(inputAfter('AppID'), 'wx123 ');
    expect(JSON.parse(last(writes('wechat'))).appid).toBe('wx123');
    expect(test().disabled).toBe(true);

    typeInto(inputAfter('AppSecret'), '   ');
    expect(test().disabled).toBe(true);
    typeInto(inputAfter('AppSecret'), 's3cret-value');
    expect(test().disabled).toBe(false);
    expect(JSON.parse(last(writes('wechat')))).toMatchObject({ appid: 'wx123', secret: 's3cret-value' });
    // Every change of either credential removes the cached token; blanks that trim to nothing change nothing.
    expect(removals('wechat-token')).toBe(2);
    expect(inputAfter('AppSecret').type).toBe('password');
    act(() => $('.field-action')!.click());
    expect(inputAfter('AppSecret').type).toBe('text');
    expect($('.field-action')!.getAttribute('aria-label')).toBe('隐藏');
  });

  it('never writes a secret to the console, even when the store fails to write', async () => {
    const spies = (['log', 'info', 'warn', 'error', 'debug'] as const).map((m) =>
      vi.spyOn(console, m).mockImplementation(() => {}),
    );
    native.failWrites = true;
    await render();
    typeInto(inputAfter('AppID'), 'wx123');
    typeInto(inputAfter('AppSecret'), 'top-secret-42');
    typeInto(inputAfter('Jina API Key'), 'jina_private_7');
    await act(async () => {});
    const logged = JSON.stringify(spies.flatMap((s) => s.mock.calls));
    for (const s of spies) s.mockRestore();
    expect(logged).not.toContain('top-secret-42');
    expect(logged).not.toContain('jina_private_7');
    // The only places the values went: the settings store's write command.
    expect(writes('wechat').some((v) => v.includes('top-secret-42'))).toBe(true);
    expect(writes('reader-key')).toContain('jina_private_7');
  });
});

describe('connection test and outbound address', () => {
  beforeEach(() => {
    setAppConfig('wechat', JSON.stringify({ appid: 'wx1', secret: 'sec' }));
  });

  it('reports the result by kind, and a refused address fills the badge ready to copy', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await render();

    testMock.mockResolvedValueOnce({
      canPublish: false,
      message: '凭据没问题，但草稿箱接口调不了。微信原话：\napi unauthorized',
    });
    await click(button('测试连接'));
    expect($('.form-caution')!.textContent).toContain('api unauthorized');

    testMock.mockRejectedValueOnce(new WechatError(40164, 'invalid ip 203.0.113.7 ipv6 ::ffff, not in whitelist'));
    await click(button('测试连接'));
    const error = $('.form-error')!.textContent!;
    expect(error.split('\n')[0]).toBe('出口 IP 不在白名单里 —— 白名单是强制的，必须把下面这个 IP 填进控制台：203.0.113.7');
    expect($('.ip-badge')!.textContent).toBe('203.0.113.7');

    await click(button('复制'));
    expect(writeText).toHaveBeenCalledWith('203.0.113.7');
    expect(button('已复制')).toBeTruthy();
    await act(async () => void vi.advanceTimersByTime(1600));
    expect(button('复制')).toBeTruthy();

    testMock.mockResolvedValueOnce({ canPublish: true, message: '连接正常，草稿箱接口可用（草稿箱现有 2 篇）' });
    await click(button('测试连接'));
    expect($('.form-ok')!.textContent).toBe('连接正常，草稿箱接口可用（草稿箱现有 2 篇）');
  });

  it('keeps one request at a time and shows the lookup failure or an unknown address', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await render();
    let answer!: (ip: string) => void;
    ipMock.mockReturnValueOnce(new Promise((r) => (answer = r)));
    await click(button('获取出口 IP'));
    expect(button('获取出口 IP')!.disabled).toBe(true);
    expect(button('测试连接')!.disabled).toBe(true);
    expect(button('完成')!.disabled).toBe(true);
    await act(async () => answer(''));
    expect($('.ip-badge')!.textContent).toBe('未知');
    await click(button('复制'));
    expect(writeText).not.toHaveBeenCalled();

    ipMock.mockRejectedValueOnce(new Error(''));
    await click(button('获取出口 IP'));
    expect($('.form-error')!.textContent).toBe('拿不到出口 IP');
  });
});

describe('reader key', () => {
  it('stores the key trimmed, removes it when cleared, and refills the field on opening', async () => {
    await render();
    const field = () => inputAfter('Jina API Key');
    expect(field().type).toBe('password');
    typeInto(field(), '  jina_abc  ');
    expect(last(writes('reader-key'))).toBe('jina_abc');
    expect(field().value).toBe('  jina_abc  ');
    await render(false);
    await render(true);
    expect(field().value).toBe('jina_abc');
    typeInto(field(), '');
    expect(removals('reader-key')).toBe(1);
  });
});

describe('about', () => {
  it('shows the version line and no update line without update information', async () => {
    await render();
    await act(async () => {});
    expect($('.app-version')!.textContent).toBe('TovoEditor v0.1.3');
    expect(button('检查更新')!.disabled).toBe(false);
    expect($('.update-status')).toBeNull();
    expect(document.querySelectorAll('.about-list li')).toHaveLength(4);
  });
});

describe('update line', () => {
  it('opening clears a finished check, and a download disables the check and offers the dialog', async () => {
    updater.offer = null;
    await act(async () => void (await checkForUpdate()));
    expect(getUpdateState().phase).toBe('current');
    await render();
    expect(getUpdateState().phase).toBe('idle');
    expect($('.update-status')).toBeNull();

    updater.offer = { id: 1, version: '0.2.0' };
    await act(async () => void (await checkForUpdate()));
    expect($('.update-status')!.textContent).toBe('发现新版本 v0.2.0查看');
    await act(async () => void installUpdate());
    expect($('.update-status .form-progress')!.textContent).toBe('正在下载 v0.2.0…');
    expect(button('检查更新')!.disabled).toBe(true);
    expect(button('查看')).toBeTruthy();
  });
});
