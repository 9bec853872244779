import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';

const shell = vi.hoisted(() => ({ invokeCommand: vi.fn() }));
vi.mock('../shell', () => shell);

import { loadAppConfig, getAppConfig, setAppConfig } from './appConfig';
import {
  applyAppearance,
  parseAppearance,
  resolveAppearance,
  storedAppearance,
  useAppearance,
  type AppearanceHook,
} from './appearance';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** A controllable "(prefers-color-scheme: dark)". */
function fakeSystem(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    media: '(prefers-color-scheme: dark)',
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.spyOn(window, 'matchMedia').mockImplementation(() => query as unknown as MediaQueryList);
  return {
    listeners,
    set(value: boolean) {
      dark = value;
      for (const fn of [...listeners]) fn();
    },
  };
}

const root = document.documentElement;
const chromeCalls = () => shell.invokeCommand.mock.calls.filter(([name]) => name === 'window_chrome').map(([, a]) => a);

beforeEach(() => {
  shell.invokeCommand.mockReset();
  shell.invokeCommand.mockResolvedValue(null);
  root.removeAttribute('data-appearance');
  root.style.colorScheme = '';
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the stored choice', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['Dark', 'system'],
    ['auto', 'system'],
    ['', 'system'],
    [null, 'system'],
  ] as const)('%j reads as %s', (value, choice) => {
    expect(parseAppearance(value)).toBe(choice);
  });

  it('is read from ui.appearance', async () => {
    shell.invokeCommand.mockResolvedValueOnce({ 'ui.appearance': 'dark' });
    await loadAppConfig();
    expect(storedAppearance()).toBe('dark');
  });
});

describe('resolveAppearance', () => {
  it.each([
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
  ] as const)('%s on a %s-dark system is %s', (choice, dark, resolved) => {
    fakeSystem(dark);
    expect(resolveAppearance(choice)).toBe(resolved);
  });
});

describe('applyAppearance', () => {
  it('marks the root and paints the title bar in the look it resolved', () => {
    fakeSystem(true);
    expect(applyAppearance('system')).toBe('dark');
    expect(root.getAttribute('data-appearance')).toBe('dark');
    expect(root.style.colorScheme).toBe('dark');
    expect(applyAppearance('light')).toBe('light');
    expect(chromeCalls()).toEqual([
      { caption: '#141311', text: '#ece6db' },
      { caption: '#efece4', text: '#2f2b25' },
    ]);
  });

  it('ignores a refused window_chrome', async () => {
    shell.invokeCommand.mockRejectedValueOnce('不在应用窗口里');
    expect(applyAppearance('dark')).toBe('dark');
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});

describe('useAppearance', () => {
  let mount: Root;
  let hook: AppearanceHook;

  function Probe() {
    hook = useAppearance();
    return null;
  }

  beforeEach(() => {
    setAppConfig('ui.appearance', 'system');
    shell.invokeCommand.mockClear();
  });

  afterEach(() => {
    act(() => mount.unmount());
  });

  it('follows the system while the choice is "system", and stops once another is chosen', async () => {
    const system = fakeSystem(false);
    mount = createRoot(document.createElement('div'));
    act(() => mount.render(<Probe />));
    expect(hook.appearance).toBe('system');
    expect(root.getAttribute('data-appearance')).toBe('light');

    act(() => system.set(true));
    expect(hook.resolved).toBe('dark');
    expect(root.getAttribute('data-appearance')).toBe('dark');
    expect(chromeCalls().pop()).toEqual({ caption: '#141311', text: '#ece6db' });

    act(() => hook.setAppearance('light'));
    expect(getAppConfig('ui.appearance')).toBe('light');
    expect(shell.invokeCommand).toHaveBeenCalledWith('config_write', { key: 'ui.appearance', value: 'light' });
    expect(system.listeners.size).toBe(0);
    act(() => system.set(false));
    act(() => system.set(true));
    expect(root.getAttribute('data-appearance')).toBe('light');
  });

  it('stores "system" too, and removes its listener when unmounted', () => {
    const system = fakeSystem(false);
    mount = createRoot(document.createElement('div'));
    act(() => mount.render(<Probe />));
    act(() => hook.setAppearance('dark'));
    act(() => hook.setAppearance('system'));
    expect(getAppConfig('ui.appearance')).toBe('system');
    expect(system.listeners.size).toBe(1);
    act(() => mount.unmount());
    expect(system.listeners.size).toBe(0);
    mount = createRoot(document.createElement('div'));
  });
});
