// The user's account settings: read once from the settings, changed only through updateWechatAccount.
import { useSyncExternalStore } from 'react';
import { getAppConfig, setAppConfig } from '../common';
import { forgetAccessToken } from './tokenStore';
import type { WechatAccount } from './types';

export const ACCOUNT_KEY = 'wechat';

export const defaultWechatAccount: Readonly<WechatAccount> = Object.freeze({
  appid: '',
  secret: '',
  author: '',
  sourceUrl: '',
  openComment: true,
});

// The record as last read from the settings, with the text it was read from: a change of the
// setting by any other way (the settings loaded again, the key removed) is read afresh.
let current: { text: string | null; account: WechatAccount } | null = null;
const subscribers: Array<() => void> = [];

function parseStored(text: string | null): WechatAccount {
  const account: WechatAccount = { ...defaultWechatAccount };
  if (!text) return account;
  try {
    const stored = JSON.parse(text) as Record<string, unknown> | null;
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
      for (const key of ['appid', 'secret', 'author', 'sourceUrl'] as const) {
        if (typeof stored[key] === 'string') account[key] = stored[key] as string;
      }
      if (typeof stored.openComment === 'boolean') account.openComment = stored.openComment;
    }
  } catch {
    // An unreadable value gives the defaults.
  }
  return account;
}

export function currentWechatAccount(): WechatAccount {
  const text = getAppConfig(ACCOUNT_KEY);
  if (!current || current.text !== text) current = { text, account: parseStored(text) };
  return current.account;
}

export function updateWechatAccount(patch: Partial<WechatAccount>): void {
  const before = currentWechatAccount();
  const next: WechatAccount = { ...before, ...patch };
  // A token belongs to the credentials it was fetched with.
  if (next.appid !== before.appid || next.secret !== before.secret) forgetAccessToken();
  const text = JSON.stringify(next);
  current = { text, account: next };
  setAppConfig(ACCOUNT_KEY, text);
  for (const fn of subscribers.slice()) fn();
}

export function subscribeWechatAccount(fn: () => void): () => void {
  subscribers.push(fn);
  return () => {
    const at = subscribers.indexOf(fn);
    if (at >= 0) subscribers.splice(at, 1);
  };
}

/** The current record; the component re-renders after every updateWechatAccount. */
export function useWechatAccount(): WechatAccount {
  return useSyncExternalStore(subscribeWechatAccount, currentWechatAccount);
}

export function wechatConfigured(account: WechatAccount): boolean {
  return account.appid.trim() !== '' && account.secret.trim() !== '';
}
