// Sends one route of the WeChat Official Account API (or the IP-echo lookup) through the native side.
import { REMOTE_IMAGE_MAX_BYTES, withImageTimeLimit } from '../preview';
import { nativeFetch, type NativeRequestInit, base64ToBytes } from '../shell';
import { WechatError } from './errors';
import { clientTexts } from './texts';
import { forgetAccessToken } from './tokenStore';
import type { ImageSource } from './types';

export const WECHAT_API_BASE = 'https://api.weixin.qq.com';
/** Answers a GET with ?format=json by {ip}: the address the request arrived from. */
export const IP_ECHO_URL = 'https://api.ipify.org';

export type WechatRoute = 'token' | 'material' | 'draft' | 'draftupdate' | 'draftget' | 'draftitem' | 'probe' | 'whoami';

export interface RouteParams {
  token?: string;
  /** JSON body of the POST routes. */
  body?: unknown;
  /** The `material` route's image and its base file name. */
  image?: ImageSource;
  name?: string;
}

export type WechatAnswer = Record<string, unknown>;

const paths: Record<WechatRoute, { method: 'GET' | 'POST'; path: string; tokenQuery: boolean }> = {
  token: { method: 'POST', path: '/cgi-bin/stable_token', tokenQuery: false },
  material: { method: 'POST', path: '/cgi-bin/material/add_material', tokenQuery: true },
  draft: { method: 'POST', path: '/cgi-bin/draft/add', tokenQuery: true },
  draftupdate: { method: 'POST', path: '/cgi-bin/draft/update', tokenQuery: true },
  draftget: { method: 'POST', path: '/cgi-bin/draft/batchget', tokenQuery: true },
  draftitem: { method: 'POST', path: '/cgi-bin/draft/get', tokenQuery: true },
  probe: { method: 'GET', path: '/cgi-bin/draft/count', tokenQuery: true },
  whoami: { method: 'GET', path: '', tokenQuery: false },
};

function routeUrl(route: WechatRoute, token: string): string {
  if (route === 'whoami') return IP_ECHO_URL + '/?format=json';
  const { path, tokenQuery } = paths[route];
  let url = WECHAT_API_BASE + path;
  if (tokenQuery) url += '?access_token=' + encodeURIComponent(token);
  if (route === 'material') url += '&type=image';
  return url;
}

/** A name WeChat accepts: .jpg/.jpeg/.png stay, any other extension is replaced by one for the type. */
export function multipartFileName(name: string, mime: string): string {
  if (/\.(jpe?g|png)$/i.test(name)) return name;
  const dot = name.lastIndexOf('.');
  const stem = (dot >= 0 ? name.slice(0, dot) : name) || 'image';
  return stem + (mime.includes('png') ? '.png' : '.jpg');
}

function decodeDataUrl(dataUrl: string): { bytes: Uint8Array; mime: string } {
  const comma = dataUrl.indexOf(',');
  const head = comma < 0 ? dataUrl.slice(5) : dataUrl.slice(5, comma);
  const mime = head.split(';')[0] || 'image/jpeg';
  return { bytes: base64ToBytes(comma < 0 ? '' : dataUrl.slice(comma + 1)), mime };
}

function downloadImage(url: string): Promise<{ bytes: Uint8Array; mime: string }> {
  return withImageTimeLimit(url, async (signal) => {
    // Some image hosts refuse requests without a Referer of their own site.
    const answer = await nativeFetch(url, {
      method: 'GET',
      headers: { Referer: new URL(url).origin },
      maxBytes: REMOTE_IMAGE_MAX_BYTES,
      signal,
    });
    if (answer.status < 200 || answer.status > 299) {
      // Let the native side drop the unread body.
      void answer.body.cancel().catch(() => {});
      throw new Error(clientTexts.imageFetchFailed(answer.status));
    }
    const bytes = new Uint8Array(await answer.arrayBuffer());
    return { bytes, mime: answer.headers.get('content-type') ?? '' };
  });
}

async function imageForm(image: ImageSource, name: string): Promise<FormData> {
  const { bytes, mime } = 'dataUrl' in image ? decodeDataUrl(image.dataUrl) : await downloadImage(image.url);
  const form = new FormData();
  form.append('media', new File([bytes as BlobPart], multipartFileName(name, mime), { type: mime }));
  return form;
}

async function request(route: WechatRoute, params: RouteParams): Promise<unknown> {
  const init: NativeRequestInit = { method: paths[route].method };
  if (route === 'material') {
    init.body = await imageForm(params.image ?? { dataUrl: '' }, params.name ?? '');
  } else if (init.method === 'POST') {
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(params.body ?? {});
  }
  const answer = await nativeFetch(routeUrl(route, params.token ?? ''), init);
  // WeChat answers JSON whatever the HTTP status.
  return answer.json();
}

/** Answers saying the access token sent is expired (42001) or not valid (40001, 40014). */
const STALE_TOKEN_CODES: ReadonlySet<number> = new Set([42001, 40001, 40014]);

/** Sends one route; a numeric errcode other than 0 becomes a WechatError, every other failure a transport text. */
export async function callWechat(route: WechatRoute, params: RouteParams = {}): Promise<WechatAnswer> {
  if (route === 'token') {
    const body = (params.body ?? {}) as { appid?: string; secret?: string };
    if (!body.appid || !body.secret) throw new Error(clientTexts.missingCredentials);
  }
  let answer: unknown;
  try {
    answer = await request(route, params);
  } catch (err) {
    let reason = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
    // The network layer's texts may quote the request URL, and with it the access token.
    if (params.token && params.token.length >= 8) reason = reason.split(params.token).join('***');
    throw new Error(reason ? clientTexts.unreachablePrefix + reason : clientTexts.unreachable);
  }
  const obj = (answer && typeof answer === 'object' ? answer : {}) as WechatAnswer;
  if (typeof obj.errcode === 'number' && obj.errcode !== 0) {
    // The next call then fetches a fresh token instead of failing the same way until it expires.
    if (params.token && STALE_TOKEN_CODES.has(obj.errcode)) forgetAccessToken(params.token);
    throw new WechatError(obj.errcode, typeof obj.errmsg === 'string' ? obj.errmsg : '');
  }
  return obj;
}

/** A field of an answer as text: strings and numbers as they are, anything else empty. */
export function answerText(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

export function answerNumber(value: unknown, fallback: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : fallback;
}
