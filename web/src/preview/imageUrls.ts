// Which image addresses leave the article as they are and which are fetched and inlined.

/** The WeChat image CDN hosts: images there are neither inlined nor uploaded again. */
export const WECHAT_IMAGE_HOSTS: readonly string[] = Object.freeze(['mmbiz.qpic.cn', 'mmbiz.qlogo.cn']);

const escapeHost = (host: string) => host.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const WECHAT_IMAGE_URL = new RegExp('^https?://(?:' + WECHAT_IMAGE_HOSTS.map(escapeHost).join('|') + ')/', 'i');
const HTTP_URL = /^https?:\/\//i;

/** An http(s) URL on one of the WeChat image CDN hosts. */
export function isWechatImageUrl(url: string): boolean {
  return WECHAT_IMAGE_URL.test(url);
}

/** An http(s) URL that is not on the WeChat image CDN: one that is fetched and inlined. */
export function isRemoteImageUrl(url: string): boolean {
  return HTTP_URL.test(url) && !isWechatImageUrl(url);
}

/** The largest remote image fetched: far above any picture an article carries, far below memory. */
export const REMOTE_IMAGE_MAX_BYTES = 32 * 1024 * 1024;
