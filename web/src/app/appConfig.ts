// The page's copy of the native settings store: read whole once before the first render, then
// written through one key at a time. Nothing is kept in the webview's own storage.
import { invokeCommand } from '../shell';

const values = new Map<string, string>();
let loaded = false;

/** Reads the whole settings map. Never rejects: a failed read leaves the map empty. */
export async function loadAppConfig(): Promise<void> {
  try {
    const map = await invokeCommand<unknown>('config_load', {});
    if (map && typeof map === 'object' && !Array.isArray(map)) {
      for (const [key, value] of Object.entries(map as Record<string, unknown>)) {
        if (typeof value === 'string') values.set(key, value);
      }
    }
  } catch {
    // Every setting keeps its default.
  }
  loaded = true;
}

export function getAppConfig(key: string): string | null {
  if (!loaded) console.warn('appConfig 还没初始化就被读了', key);
  return values.get(key) ?? null;
}

/** Changes the value at once; the write to disk is sent without waiting for it. */
export function setAppConfig(key: string, value: string): void {
  values.set(key, value);
  invokeCommand('config_write', { key, value }).catch((err: unknown) => {
    console.warn('设置写盘失败', key, err);
  });
}

export function removeAppConfig(key: string): void {
  values.delete(key);
  invokeCommand('config_remove', { key }).catch((err: unknown) => {
    console.warn('设置删除失败', key, err);
  });
}
