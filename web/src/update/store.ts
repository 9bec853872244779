// The page's one update store: the phase of checking, downloading and installing, with the
// operations that move it. Every change replaces the whole value and notifies all subscribers.
import { useSyncExternalStore } from 'react';
import { getAppConfig, setAppConfig } from '../common';
import { insideAppWindow } from '../shell';
import { updateTexts as tx } from './texts';
import { getAppVersion, queryUpdate, relaunchApp, type UpdateHandle } from './updater';

export interface UpdateInfo {
  version: string;
  /** The release notes trimmed; "" when absent. */
  notes: string;
  date: string | null;
}

export type UpdateState =
  | { phase: 'idle' }
  | { phase: 'checking' }
  | { phase: 'current' }
  | { phase: 'available'; info: UpdateInfo }
  | { phase: 'downloading'; info: UpdateInfo; received: number; total: number | null }
  | { phase: 'ready'; info: UpdateInfo }
  | { phase: 'failed'; message: string; info: UpdateInfo | null };

export const LAST_CHECK_KEY = 'update.lastCheck';
export const SKIPPED_KEY = 'update.skipped';
export const SILENT_CHECK_INTERVAL_MS = 360 * 60 * 1000;
export const SILENT_CHECK_DELAY_MS = 4000;

let state: UpdateState = { phase: 'idle' };
let lastHandle: UpdateHandle | null = null;
let cachedVersion = '';
const subscribers = new Set<() => void>();

function setState(next: UpdateState) {
  state = next;
  subscribers.forEach((fn) => fn());
}

function subscribe(fn: () => void) {
  subscribers.add(fn);
  return () => {
    subscribers.delete(fn);
  };
}

export function getUpdateState(): UpdateState {
  return state;
}

export function useUpdateState(): UpdateState {
  return useSyncExternalStore(subscribe, getUpdateState);
}

function infoOf(handle: UpdateHandle): UpdateInfo {
  return { version: handle.version, notes: handle.body?.trim() ?? '', date: handle.date ?? null };
}

/** Once a download runs or the new version is installed, no check may change the state. */
function locked() {
  return state.phase === 'downloading' || state.phase === 'ready';
}

export async function checkForUpdate({ silent = false }: { silent?: boolean } = {}): Promise<string | null> {
  if (!insideAppWindow() || locked()) return null;
  if (!silent) setState({ phase: 'checking' });
  try {
    const handle = await queryUpdate();
    if (locked()) return null;
    if (!handle) {
      setState(silent ? { phase: 'idle' } : { phase: 'current' });
      return null;
    }
    lastHandle = handle;
    const info = infoOf(handle);
    if (silent && info.version === getAppConfig(SKIPPED_KEY)) {
      setState({ phase: 'idle' });
      return null;
    }
    setState({ phase: 'available', info });
    return info.version;
  } catch (error) {
    if (locked()) return null;
    if (silent) {
      console.warn(tx.silentCheckFailed, error);
      setState({ phase: 'idle' });
    } else {
      setState({ phase: 'failed', message: updateErrorMessage(error), info: null });
    }
    return null;
  }
}

export async function installUpdate(): Promise<void> {
  const handle = lastHandle;
  if (!handle) return;
  const known = (state.phase === 'available' || state.phase === 'failed') && state.info ? state.info : null;
  const info = known ?? infoOf(handle);
  let received = 0;
  let total: number | null = null;
  setState({ phase: 'downloading', info, received, total });
  try {
    await handle.downloadAndInstall((e) => {
      if (e.event === 'Started') total = e.data?.contentLength ?? null;
      else if (e.event === 'Progress') received += e.data.chunkLength;
      else if (e.event === 'Finished') total = total ?? received;
      setState({ phase: 'downloading', info, received, total });
    });
    setState({ phase: 'ready', info });
  } catch (error) {
    setState({ phase: 'failed', message: updateErrorMessage(error), info });
  }
}

export function skipUpdateVersion(version: string): void {
  setAppConfig(SKIPPED_KEY, version);
  setState({ phase: 'idle' });
}

export function clearUpdateNotice(): void {
  if (state.phase === 'current' || state.phase === 'failed') setState({ phase: 'idle' });
}

export function restartApp(): Promise<null> {
  return relaunchApp();
}

/** The running version, or "" outside the application window or when it cannot be read. */
export async function appVersion(): Promise<string> {
  if (cachedVersion === '' && insideAppWindow()) {
    try {
      const v = await getAppVersion();
      cachedVersion = typeof v === 'string' ? v : '';
    } catch {
      // The next call asks again.
    }
  }
  return cachedVersion;
}

export function updateErrorMessage(error: unknown): string {
  let text = '';
  if (error instanceof Error) text = error.message;
  else if (typeof error === 'string') text = error;
  else if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string')
    text = (error as { message: string }).message;
  else if (error !== null && error !== undefined) text = String(error);
  if (/unsupported|not supported|appimage/i.test(text)) return tx.unsupportedInstall;
  return text === '' ? tx.unknownError : text;
}

/** The last step of boot: the silent check, 4 s after start, at most once in six hours. */
export function scheduleUpdateCheck(): void {
  if (!insideAppWindow()) return;
  const last = Number(getAppConfig(LAST_CHECK_KEY) ?? 0);
  if (Number.isFinite(last) && Date.now() - last < SILENT_CHECK_INTERVAL_MS) return;
  setTimeout(() => {
    setAppConfig(LAST_CHECK_KEY, String(Date.now()));
    void checkForUpdate({ silent: true });
  }, SILENT_CHECK_DELAY_MS);
}
