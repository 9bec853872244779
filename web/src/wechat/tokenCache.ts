// The access token, kept in the settings until shortly before WeChat's stated expiry.
import { getAppConfig, removeAppConfig, setAppConfig } from '../app/appConfig';
import { answerNumber, answerText, callWechat } from './transport';
import { clientTexts } from './texts';
import type { WechatAccount } from './types';

export const TOKEN_KEY = 'wechat-token';

interface CachedToken {
  appid: string;
  token: string;
  expiresAt: number;
}

function readCachedToken(): CachedToken | null {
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

export async function getAccessToken(account: WechatAccount): Promise<string> {
  const cached = readCachedToken();
  if (cached && cached.appid === account.appid && cached.expiresAt > Date.now() && cached.token) return cached.token;
  const answer = await callWechat('token', {
    body: { grant_type: 'client_credential', appid: account.appid.trim(), secret: account.secret.trim() },
  });
  const token = answerText(answer.access_token);
  if (!token) throw new Error(clientTexts.noToken);
  const expiresIn = answerNumber(answer.expires_in, 7200);
  // Reused until 300 s before WeChat's expiry, but for at least a minute.
  const expiresAt = Date.now() + Math.max(60, expiresIn - 300) * 1000;
  setAppConfig(TOKEN_KEY, JSON.stringify({ appid: account.appid, token, expiresAt }));
  return token;
}

export function forgetAccessToken(): void {
  removeAppConfig(TOKEN_KEY);
}
