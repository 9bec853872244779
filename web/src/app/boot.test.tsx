import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';

const h = vi.hoisted(() => ({
  order: [] as string[],
  inside: false,
  releaseConfig: null as null | ((map: unknown) => void),
}));

vi.mock('../shell', () => ({
  insideAppWindow: () => h.inside,
  invokeCommand: (name: string) => {
    h.order.push(name);
    if (name === 'config_load') return new Promise((resolve) => (h.releaseConfig = resolve));
    return Promise.resolve(null);
  },
  listenEvent: () => Promise.resolve(() => {}),
  openDialog: vi.fn(),
  messageDialog: vi.fn(),
  saveDialog: vi.fn(),
}));
vi.mock('../update', async (real) => ({
  ...(await real<typeof import('../update')>()),
  scheduleUpdateCheck: () => h.order.push('scheduleUpdateCheck'),
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const html = document.documentElement;

// The first import transforms the whole page; do it once, outside the timed cases.
beforeAll(async () => {
  await import('./boot');
}, 60_000);

beforeEach(() => {
  vi.resetModules();
  h.order = [];
  html.removeAttribute('data-appearance');
  html.removeAttribute('data-os');
  html.classList.remove('is-app');
  document.body.innerHTML = '<div id="root"></div>';
});

async function runBoot() {
  const { boot } = await import('./boot');
  const done = boot();
  await Promise.resolve();
  // Wrapped: an async function returning the promise itself would wait for it.
  return { done };
}

describe('boot', () => {
  it.each([
    [true, true],
    [false, false],
  ])(
    'inside the application window %s: is-app %s; only the workspace recall runs before the settings are loaded',
    async (inside, isApp) => {
      h.inside = inside;
      const { done } = await runBoot();
      // The recall is queued behind the settings read; nothing that reads a setting runs yet.
      expect(h.order).toEqual(['config_load', 'vault_recall']);
      expect(html.hasAttribute('data-appearance')).toBe(false);
      expect(html.hasAttribute('data-os')).toBe(false);
      expect(document.getElementById('root')!.innerHTML).toBe('');

      await act(async () => {
        h.releaseConfig!({ 'ui.appearance': 'dark' });
        await done;
      });
      expect(h.order.slice(0, 4)).toEqual(['config_load', 'vault_recall', 'window_chrome', 'scheduleUpdateCheck']);
      expect(html.getAttribute('data-appearance')).toBe('dark');
      expect(['mac', 'windows', 'linux', 'other']).toContain(html.getAttribute('data-os'));
      expect(html.classList.contains('is-app')).toBe(isApp);
      // The workspace model, started after the first render, takes the recall over: it is asked once.
      expect(h.order.filter((n) => n === 'vault_recall')).toHaveLength(1);
      expect(document.getElementById('root')!.textContent).not.toBe('');
    },
  );
});
