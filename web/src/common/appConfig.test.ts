import { beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({ invokeCommand: vi.fn() }));
vi.mock('../shell', () => shell);

type ConfigModule = typeof import('./appConfig');
let config: ConfigModule;

beforeEach(async () => {
  vi.resetModules();
  shell.invokeCommand.mockReset();
  config = await import('./appConfig');
});

const flushMicrotasks = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('appConfig', () => {
  it('loads the whole map once and answers null for an absent key', async () => {
    shell.invokeCommand.mockResolvedValueOnce({ 'ui.appearance': 'dark', 'agent.kind': 'codex' });
    await config.loadAppConfig();
    expect(shell.invokeCommand).toHaveBeenCalledWith('config_load', {});
    expect(config.getAppConfig('agent.kind')).toBe('codex');
    expect(config.getAppConfig('wechat')).toBeNull();
  });

  it.each([
    ['a rejection', () => shell.invokeCommand.mockRejectedValueOnce('找不到配置目录：x')],
    ['a list', () => shell.invokeCommand.mockResolvedValueOnce(['x'])],
  ])('starts empty after %s, without rejecting', async (_label, arrange) => {
    arrange();
    await expect(config.loadAppConfig()).resolves.toBeUndefined();
    expect(config.getAppConfig('ui.appearance')).toBeNull();
  });

  it('warns when read before it is loaded, and still answers', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(config.getAppConfig('ui.appearance')).toBeNull();
    expect(warn).toHaveBeenCalledWith('appConfig 还没初始化就被读了', 'ui.appearance');
    warn.mockRestore();
  });

  it('writes through at once, in call order, keeping the value when the write fails', async () => {
    shell.invokeCommand.mockResolvedValueOnce({});
    await config.loadAppConfig();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.invokeCommand.mockRejectedValueOnce('disk full').mockResolvedValue(null);
    config.setAppConfig('reader-key', 'k1');
    config.setAppConfig('agent.kind', 'claude');
    config.removeAppConfig('reader-key');
    expect(config.getAppConfig('reader-key')).toBeNull();
    expect(config.getAppConfig('agent.kind')).toBe('claude');
    expect(shell.invokeCommand.mock.calls.slice(1)).toEqual([
      ['config_write', { key: 'reader-key', value: 'k1' }],
      ['config_write', { key: 'agent.kind', value: 'claude' }],
      ['config_remove', { key: 'reader-key' }],
    ]);
    await flushMicrotasks();
    expect(warn).toHaveBeenCalledWith('设置写盘失败', 'reader-key', 'disk full');
    warn.mockRestore();
  });

  it('logs a failed removal', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.invokeCommand.mockRejectedValueOnce('nope');
    config.removeAppConfig('wechat-token');
    await flushMicrotasks();
    expect(warn).toHaveBeenCalledWith('设置删除失败', 'wechat-token', 'nope');
    warn.mockRestore();
  });
});
