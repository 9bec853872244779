import { afterEach, describe, expect, it, vi } from 'vitest';
import { changelogText } from './changelog';
import { formatMB, progressPercent, releaseDate } from './format';
import { freshUpdateModules, installFakeShell, removeFakeShell } from '../testing/updateShell';

afterEach(() => removeFakeShell());

const offer = { id: 7, version: '0.2.0', date: null, body: null };
const info = { version: '0.2.0', notes: '', date: null };

describe('update store', () => {
  it('a manual check moves through checking to current, available or failed', async () => {
    const shell = installFakeShell();
    const { store } = await freshUpdateModules();
    const seen: string[] = [];
    shell.answer['updater|check'] = () => {
      seen.push(store.getUpdateState().phase);
      return null;
    };
    await expect(store.checkForUpdate()).resolves.toBeNull();
    expect([seen, store.getUpdateState()]).toEqual([['checking'], { phase: 'current' }]);
    store.clearUpdateNotice();
    expect(store.getUpdateState()).toEqual({ phase: 'idle' });

    shell.answer['updater|check'] = () => {
      throw new Error('检查更新失败：服务器返回 HTTP 404');
    };
    await store.checkForUpdate();
    expect(store.getUpdateState()).toEqual({ phase: 'failed', message: '检查更新失败：服务器返回 HTTP 404', info: null });
  });

  it('install follows progress; without a total it becomes the bytes received; checks are refused meanwhile', async () => {
    const shell = installFakeShell();
    shell.answer['updater|check'] = () => offer;
    const { store } = await freshUpdateModules();
    await store.checkForUpdate();
    const states: unknown[] = [];
    let finish!: () => void;
    shell.answer['updater|download_and_install'] = (args) => {
      expect(args).toEqual({ id: 7 });
      shell.emit('updater:progress', { id: 99, event: 'Progress', data: { chunkLength: 5 } }); // another offer's
      shell.emit('updater:progress', { id: 7, event: 'Started', data: { contentLength: null } });
      states.push(store.getUpdateState());
      shell.emit('updater:progress', { id: 7, event: 'Progress', data: { chunkLength: 3_000_000 } });
      shell.emit('updater:progress', { id: 7, event: 'Progress', data: { chunkLength: 565_000 } });
      shell.emit('updater:progress', { id: 7, event: 'Finished' });
      states.push(store.getUpdateState());
      return new Promise((resolve) => (finish = () => resolve(null)));
    };
    const done = store.installUpdate();
    await vi.waitFor(() => expect(states).toHaveLength(2));
    expect(states).toEqual([
      { phase: 'downloading', info, received: 0, total: null },
      { phase: 'downloading', info, received: 3_565_000, total: 3_565_000 },
    ]);
    await expect(store.checkForUpdate()).resolves.toBeNull();
    expect(store.getUpdateState().phase).toBe('downloading');
    finish();
    await done;
    expect(store.getUpdateState()).toEqual({ phase: 'ready', info });
    await expect(store.checkForUpdate({ silent: true })).resolves.toBeNull();
    expect(store.getUpdateState().phase).toBe('ready');
  });

  it('a failed install keeps the info for a retry with the same handle', async () => {
    const shell = installFakeShell();
    shell.answer['updater|check'] = () => offer;
    const { store } = await freshUpdateModules();
    await store.checkForUpdate();
    shell.answer['updater|download_and_install'] = () => {
      throw 'installing updates is not supported on this system; the verified package is at /x';
    };
    await store.installUpdate();
    expect(store.getUpdateState()).toEqual({
      phase: 'failed',
      message: '这种安装方式不支持自动更新（Linux 上只有 AppImage 可以），请到发布页下载新版本。',
      info,
    });
    shell.answer['updater|download_and_install'] = () => null;
    await store.installUpdate();
    expect(store.getUpdateState()).toEqual({ phase: 'ready', info });
  });

  it('skipping stores the version; appVersion is cached and empty outside the window', async () => {
    const shell = installFakeShell();
    const { store, appConfig } = await freshUpdateModules();
    store.skipUpdateVersion('0.2.0');
    expect([appConfig.getAppConfig('update.skipped'), store.getUpdateState()]).toEqual(['0.2.0', { phase: 'idle' }]);
    expect(await store.appVersion()).toBe('0.1.3');
    expect(await store.appVersion()).toBe('0.1.3');
    expect(shell.calls.filter(([n]) => n === 'app|version')).toHaveLength(1);
    removeFakeShell();
    const outside = await freshUpdateModules();
    expect(await outside.store.appVersion()).toBe('');
  });

  it('error texts', async () => {
    const { store } = await freshUpdateModules();
    const unsupported = '这种安装方式不支持自动更新（Linux 上只有 AppImage 可以），请到发布页下载新版本。';
    expect(
      [
        new Error('Unsupported package'),
        'run the APPIMAGE',
        'x NOT SUPPORTED',
        '签名无效',
        '',
        null,
        undefined,
        { message: 'm' },
      ].map(store.updateErrorMessage),
    ).toEqual([unsupported, unsupported, unsupported, '签名无效', '未知错误', '未知错误', '未知错误', 'm']);
  });
});

describe('dialog figures and changelog', () => {
  it('percent, sizes and dates', () => {
    expect([progressPercent(50, 200), progressPercent(5, null), progressPercent(5, 0), progressPercent(300, 200)]).toEqual([
      25,
      null,
      null,
      100,
    ]);
    expect(formatMB(3_565_158)).toBe('3.4 MB');
    expect(['2026-09-21T08:00:00Z', '2026-09-21', 'Sep 21 2026', '2026-9-21', null].map(releaseDate)).toEqual([
      '2026-09-21',
      '2026-09-21',
      null,
      null,
      null,
    ]);
  });

  it('the changelog ends every line with CR LF', () => {
    const lines = changelogText.split('\r\n');
    expect(lines).toHaveLength(22);
    expect([lines[0], lines[2], lines[21]]).toEqual(['# TovoEditor 更新日志', '## 0.1.3 · 2026-09-21', '']);
    expect(changelogText.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
  });
});
