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

/**
 * Changes the value at once and sends the write to disk. The promise settles once the native side
 * has answered (it never rejects): a caller whose next command reads the setting there awaits it.
 */
export function setAppConfig(key: string, value: string): Promise<void> {
  values.set(key, value);
  return invokeCommand('config_write', { key, value }).then(
    () => undefined,
    (err: unknown) => {
      console.warn('设置写盘失败', key, err);
    },
  );
}

export function removeAppConfig(key: string): void {
  values.delete(key);
  invokeCommand('config_remove', { key }).catch((err: unknown) => {
    console.warn('设置删除失败', key, err);
  });
}
