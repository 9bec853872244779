import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshUpdateModules, installFakeShell, removeFakeShell } from '../testing/updateShell';

const NOW = Date.UTC(2026, 8, 21, 8, 0, 0);
const HOUR = 3600_000;
const offer = { id: 1, version: '0.2.0', date: '2026-09-21T08:00:00Z', body: ' notes ' };

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  removeFakeShell();
});

const names = (shell: ReturnType<typeof installFakeShell>) => shell.calls.map(([n]) => n).filter((n) => n !== 'config_load');

describe('scheduleUpdateCheck', () => {
  it.each([
    ['absent', undefined],
    ['empty', ''],
    ['not a number', 'soon'],
    ['seven hours old', String(NOW - 7 * HOUR)],
  ])('runs 4 s after boot when the last check is %s, storing the time first', async (_, last) => {
    const shell = installFakeShell(last === undefined ? {} : { 'update.lastCheck': last });
    shell.answer['updater|check'] = () => offer;
    const { store } = await freshUpdateModules();
    store.scheduleUpdateCheck();
    await vi.advanceTimersByTimeAsync(3999);
    expect(names(shell)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(names(shell)).toEqual(['config_write', 'updater|check']);
    expect(shell.calls[1][1]).toEqual({ key: 'update.lastCheck', value: String(NOW + 4000) });
    expect(store.getUpdateState()).toEqual({
      phase: 'available',
      info: { version: '0.2.0', notes: 'notes', date: '2026-09-21T08:00:00Z' },
    });
  });

  it('does nothing within six hours of the last check, or outside the application window', async () => {
    const shell = installFakeShell({ 'update.lastCheck': String(NOW - 5 * HOUR) });
    const { store } = await freshUpdateModules();
    store.scheduleUpdateCheck();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(names(shell)).toEqual([]);

    removeFakeShell();
    const again = await freshUpdateModules();
    again.store.scheduleUpdateCheck();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps a skipped version silent, while a manual check still shows it', async () => {
    const shell = installFakeShell({ 'update.skipped': '0.2.0' });
    shell.answer['updater|check'] = () => offer;
    const { store } = await freshUpdateModules();
    store.scheduleUpdateCheck();
    await vi.advanceTimersByTimeAsync(4000);
    expect(names(shell)).toContain('updater|check');
    expect(store.getUpdateState()).toEqual({ phase: 'idle' });
    await expect(store.checkForUpdate()).resolves.toBe('0.2.0');
    expect(store.getUpdateState().phase).toBe('available');
  });

  it('a failed silent check is only logged and the time stays stored', async () => {
    const shell = installFakeShell();
    shell.answer['updater|check'] = () => {
      throw '检查更新失败：网络请求超时';
    };
    const { store, appConfig } = await freshUpdateModules();
    store.scheduleUpdateCheck();
    await vi.advanceTimersByTimeAsync(4000);
    expect(store.getUpdateState()).toEqual({ phase: 'idle' });
    expect(console.warn).toHaveBeenCalledWith('自动检查更新失败', '检查更新失败：网络请求超时');
    expect(appConfig.getAppConfig('update.lastCheck')).toBe(String(NOW + 4000));
  });
});
