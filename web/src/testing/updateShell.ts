// A stand-in for the application window's bridge: settings, the updater and its progress events.
import { vi } from 'vitest';

export interface FakeShell {
  calls: Array<[string, Record<string, unknown>]>;
  emit(name: string, payload: unknown): void;
  answer: Record<string, (args: Record<string, unknown>) => unknown>;
}

export function installFakeShell(config: Record<string, string> = {}): FakeShell {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const shell: FakeShell = {
    calls: [],
    emit: (name, payload) => listeners.get(name)?.forEach((h) => h(payload)),
    answer: {
      config_load: () => config,
      config_write: () => null,
      'app|version': () => '0.1.3',
      'updater|check': () => null,
    },
  };
  window.__SHELL__ = {
    invoke: vi.fn(async (name: string, args: Record<string, unknown>) => {
      shell.calls.push([name, args]);
      const fn = shell.answer[name];
      if (!fn) throw `no answer for ${name}`;
      return fn(args);
    }),
    listen: async (name, handler) => {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name)!.add(handler);
      return () => listeners.get(name)?.delete(handler);
    },
  };
  return shell;
}

export function removeFakeShell() {
  delete window.__SHELL__;
}

/** Fresh modules (store, settings) per test, since both keep module state. */
export async function freshUpdateModules() {
  vi.resetModules();
  const appConfig = await import('../common/appConfig');
  const store = await import('../update/store');
  await appConfig.loadAppConfig();
  return { store, appConfig };
}
