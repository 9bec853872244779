import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { TestWorkspace } from '../testing/workspace';

const shell = vi.hoisted(() => ({ ws: null as unknown as import('../testing/workspace').TestWorkspace }));
vi.mock('../shell', () => ({
  invokeCommand: (name: string, args?: Record<string, unknown>) =>
    name === 'window_chrome' ? Promise.resolve(null) : shell.ws.invoke(name, args),
  listenEvent: (name: string, handler: (payload: unknown) => void) => shell.ws.listen(name, handler),
  openDialog: (opts: Record<string, unknown>) => shell.ws.openDialog(opts),
  messageDialog: vi.fn(),
  saveDialog: vi.fn(),
  // The Workspace screen's update wiring asks the shell for the application's version.
  appVersion: () => Promise.resolve('0.0.0'),
  // As the real bridge answers in a test: not inside the application's window.
  insideAppWindow: () => false,
}));

import { AppRoot } from './AppRoot';
import { GRAIN_READY } from './grain';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let ws: TestWorkspace;
let mount: Root;
let host: HTMLElement;

beforeEach(() => {
  ws = new TestWorkspace('/w');
  shell.ws = ws;
  host = document.createElement('div');
  document.body.append(host);
  mount = createRoot(host);
});

afterEach(() => {
  act(() => mount.unmount());
  host.remove();
  document.documentElement.classList.remove(GRAIN_READY);
});

const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

describe('AppRoot', () => {
  it('shows the grain only once the settled screen has been painted, not over the boot screen', async () => {
    const frames = (n: number) => act(() => new Promise<void>((resolve) => setTimeout(resolve, n * 40)));
    const grain = () => document.documentElement.classList.contains(GRAIN_READY);
    ws.hold('vault_recall');
    act(() => mount.render(<AppRoot />));
    await frames(3);
    expect(host.querySelector('.vault-boot')).not.toBeNull();
    expect(grain()).toBe(false);
    ws.release('vault_recall');
    await settle();
    expect(host.querySelector('.vault-gate')).not.toBeNull();
    await frames(3);
    expect(grain()).toBe(true);
  });

  it('shows the boot screen while the last workspace is recalled', async () => {
    ws.hold('vault_recall');
    act(() => mount.render(<AppRoot />));
    const boot = host.querySelector('.vault-boot')!;
    expect(boot.textContent).toBe('正在打开工作区…');
    expect(boot.querySelector('.spinner')!.getAttribute('aria-hidden')).toBe('true');
  });

  it('shows the folder gate without a remembered folder, with every text of the card', async () => {
    act(() => mount.render(<AppRoot />));
    await settle();
    const card = host.querySelector('.vault-gate > .vault-gate-card')!;
    expect(card).not.toBeNull();
    expect(card.querySelector('.vault-gate-mark')!.textContent).toBe('火');
    expect(card.querySelector('.vault-gate-mark')!.getAttribute('aria-hidden')).toBe('true');
    expect(card.querySelector('h1')!.textContent).toBe('选一个工作区');
    expect(card.querySelector('.vault-gate-error')).toBeNull();
    const paragraphs = [...card.querySelectorAll('p')].map((p) => p.textContent);
    expect(paragraphs).toEqual([
      '草稿和图片都直接存成这个文件夹里的普通文件，不放在浏览器里 —— 换台机器把文件夹带走就行。',
      '因为就是普通文件，你可以在这个目录里开一个 claude 或 codex 让它改稿， 这边会实时跟着变；也建议 git init 一下，改坏了能退回去。',
    ]);
    expect(card.querySelector('p code')!.textContent).toBe('git init');
    expect(card.querySelector('.vault-gate-tree')!.textContent!.split('\n')).toEqual([
      '工作区/',
      '├── 随便怎么放.md   任意层级的 .md 点开就能编辑',
      '├── 系列/第一篇.md  文件夹随你建，左边就是它的真实样子',
      '└── images/         粘贴的图默认落这儿',
    ]);
    expect(card.querySelector('.vault-gate-btn')!.textContent).toBe('选择文件夹');
    expect(card.querySelector('.vault-gate-hint')!.textContent).toBe(
      '空文件夹也行。目录结构由你自己定，应用不往里塞任何配置文件。',
    );
  });

  it('choosing a folder passes through the boot screen to the workspace, or back to the gate with the error', async () => {
    act(() => mount.render(<AppRoot />));
    await settle();

    ws.dialogAnswer = '/w';
    ws.fail('vault_load', '建不了工作区目录：Not a directory (os error 20)');
    act(() => (host.querySelector('.vault-gate-btn') as HTMLButtonElement).click());
    await settle();
    expect(host.querySelector('.vault-gate-error')!.textContent).toBe('建不了工作区目录：Not a directory (os error 20)');

    ws.put('a.md', 'A');
    ws.hold('vault_load');
    act(() => (host.querySelector('.vault-gate-btn') as HTMLButtonElement).click());
    await settle();
    expect(host.querySelector('.vault-boot')).not.toBeNull();
    ws.release('vault_load');
    await settle();
    expect(host.querySelector('.vault-gate')).toBeNull();
    expect(host.querySelector('.app .workspace')).not.toBeNull();
    // The folder stands in the file tree's workspace button (its tooltip).
    expect(host.querySelector('.app')!.innerHTML).toContain('/w');
  });
});
