// The application window installs `window.__SHELL__` before the page's scripts run. Outside the
// window (a plain browser) it is absent and every call rejects, so the page still boots.

export interface ShellBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(name: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __SHELL__?: ShellBridge;
  }
}

export function shellBridge(): ShellBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__SHELL__;
}

export function insideAppWindow(): boolean {
  return shellBridge() !== undefined;
}

export const NO_SHELL = '不在应用窗口里';
