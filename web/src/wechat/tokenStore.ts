// Where the access token is kept: one settings key, read and written only here.
import { getAppConfig, removeAppConfig, setAppConfig } from '../common';

export const TOKEN_KEY = 'wechat-token';

export interface CachedToken {
  appid: string;
  token: string;
  expiresAt: number;
}

export function readCachedToken(): CachedToken | null {
  const text = getAppConfig(TOKEN_KEY);
  if (!text) return null;
  try {
    const value = JSON.parse(text) as Partial<CachedToken> | null;
    if (value && typeof value.appid === 'string' && typeof value.token === 'string' && typeof value.expiresAt === 'number') {
      return value as CachedToken;
    }
  } catch {
    // An unreadable value counts as no token.
  }
  return null;
}

export function storeToken(value: CachedToken): void {
  setAppConfig(TOKEN_KEY, JSON.stringify(value));
}

/**
 * Forgets the cached token. Given the token a request was refused with, forgets it only while it
 * is still the cached one, so a fresh token fetched meanwhile is kept.
 */
export function forgetAccessToken(refused?: string): void {
  if (refused !== undefined && readCachedToken()?.token !== refused) return;
  removeAppConfig(TOKEN_KEY);
}
