// Which image sources are already permanent material, so that a republish sends no image again.
import { getAppConfig, removeAppConfig, setAppConfig } from '../common';

export const UPLOADS_KEY = 'wechat-uploads';

export interface UploadCacheEntry {
  url: string;
  mediaId?: string;
}

export type UploadCache = Record<string, UploadCacheEntry>;

/** The whole cache; an older form with plain-text values reads as entries without a media id. */
export function readUploadCache(): UploadCache {
  const cache: UploadCache = {};
  const text = getAppConfig(UPLOADS_KEY);
  if (!text) return cache;
  try {
    const value = JSON.parse(text) as unknown;
    if (!value || typeof value !== 'object' || Array.isArray(value)) return cache;
    for (const [key, entry] of Object.entries(value as Record<string, unknown>)) {
      if (typeof entry === 'string') cache[key] = { url: entry };
      else if (entry && typeof entry === 'object' && !Array.isArray(entry)) {
        const e = entry as Record<string, unknown>;
        cache[key] = { url: typeof e.url === 'string' ? e.url : '' };
        if (typeof e.mediaId === 'string') cache[key].mediaId = e.mediaId;
      }
    }
  } catch {
    // An unreadable value counts as an empty cache.
  }
  return cache;
}

export function writeUploadCache(cache: UploadCache): void {
  setAppConfig(UPLOADS_KEY, JSON.stringify(cache));
}

export function clearUploadCache(): void {
  removeAppConfig(UPLOADS_KEY);
}

/** 24 hex digits of SHA-256 over "v5:" and the source text as the article gave it. */
export async function uploadCacheKey(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode('v5:' + text));
  return Array.from(new Uint8Array(digest).subarray(0, 12), (b) => b.toString(16).padStart(2, '0')).join('');
}
