import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { freshUpdateModules, installFakeShell, removeFakeShell } from '../testing/updateShell';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.innerHTML = '';
  removeFakeShell();
});

const text = (sel: string) => document.querySelector(sel)?.textContent ?? null;
const button = (label: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent === label) as HTMLButtonElement | undefined;

describe('UpdateDialog', () => {
  it('shows the offer, downloads with a bar that cannot be escaped, then offers the restart', async () => {
    const shell = installFakeShell();
    shell.answer['updater|check'] = () => ({ id: 1, version: '0.2.0', date: '2026-09-21T08:00:00Z', body: '\n修复\n' });
    let finish!: () => void;
    shell.answer['updater|download_and_install'] = () => {
      shell.emit('updater:progress', { id: 1, event: 'Started', data: { contentLength: 4 * 1048576 } });
      shell.emit('updater:progress', { id: 1, event: 'Progress', data: { chunkLength: 1048576 } });
      return new Promise((resolve) => (finish = () => resolve(null)));
    };
    const { store } = await freshUpdateModules();
    await store.checkForUpdate();
    const { UpdateDialog } = await import('./UpdateDialog');
    const onClose = vi.fn();
    const host = document.createElement('div');
    document.body.append(host);
    const root = createRoot(host);
    await act(async () => root.render(<UpdateDialog open onClose={onClose} />));

    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('应用更新');
    expect(text('.modal-head h2')).toBe('有新版本');
    expect(text('.update-versions')).toBe('v0.1.3→v0.2.02026-09-21');
    expect(text('.update-notes')).toBe('修复');

    await act(async () => button('下载并安装')!.click());
    expect(document.querySelector('.update-bar')?.getAttribute('aria-valuenow')).toBe('25');
    expect(text('.modal-foot .form-progress')).toBe('正在下载… 25%（1.0 MB / 4.0 MB）');
    expect(button('关闭')!.disabled).toBe(true);
    act(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(onClose).not.toHaveBeenCalled();

    await act(async () => finish());
    expect(text('.modal-head h2')).toBe('更新已就绪');
    expect(button('立即重启')).toBeDefined();
    act(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(onClose).toHaveBeenCalledTimes(1);
    act(() => root.unmount());
  }, 20_000);
});
