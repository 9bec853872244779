// Remote images of an article turned into data URIs, fetched through the native side, so that an
// article leaving the application carries its pictures with it.
import { nativeFetch, bytesToBase64 } from '../shell';
import type { ImageMeasure } from '../common';
import { isRemoteImageUrl, REMOTE_IMAGE_MAX_BYTES } from './imageUrls';
import { imageTexts } from './copyTexts';
import { REMOTE_IMAGE_TIME_LIMIT_MS, withImageTimeLimit } from './imageTimeLimit';

/** Exact URL text → data URI, for the life of the page. Only successes are stored. */
export const imageDataCache = new Map<string, string>();

const USER_AGENT = 'Mozilla/5.0 (compatible; TovoEditor/1.0)';

function mediaType(contentType: string | null): string {
  return (contentType ?? '').split(';')[0].trim().toLowerCase();
}

function warnFetch(url: string, reason: unknown): void {
  console.warn(imageTexts.fetchFailed, url, reason);
}

// The image's data URI, or the reason it is not one.
async function download(url: string, maxBytes: number, signal: AbortSignal): Promise<{ dataUrl: string } | { reason: string }> {
  const res = await nativeFetch(url, {
    method: 'GET',
    headers: { Referer: new URL(url).origin, 'User-Agent': USER_AGENT },
    maxBytes,
    signal,
  });
  if (!res.ok) {
    // Let the native side drop the unread body.
    void res.body.cancel().catch(() => {});
    return { reason: imageTexts.httpStatus(res.status) };
  }
  const type = mediaType(res.headers.get('content-type'));
  if (!type.startsWith('image/')) {
    void res.body.cancel().catch(() => {});
    return { reason: imageTexts.notImage(type) };
  }
  const bytes = new Uint8Array(await res.arrayBuffer());
  return { dataUrl: 'data:' + type + ';base64,' + bytesToBase64(bytes) };
}

/**
 * One remote image as a data URI, or null when it could not be fetched, is larger than `maxBytes`
 * or did not arrive whole within `timeLimitMs`. Never rejects.
 */
export async function fetchImageAsDataUrl(
  url: string,
  maxBytes = REMOTE_IMAGE_MAX_BYTES,
  timeLimitMs = REMOTE_IMAGE_TIME_LIMIT_MS,
): Promise<string | null> {
  const cached = imageDataCache.get(url);
  if (cached !== undefined) return cached;
  try {
    const got = await withImageTimeLimit(url, (signal) => download(url, maxBytes, signal), timeLimitMs);
    if ('reason' in got) {
      warnFetch(url, got.reason);
      return null;
    }
    imageDataCache.set(url, got.dataUrl);
    return got.dataUrl;
  } catch (err) {
    warnFetch(url, err);
    return null;
  }
}

export interface InlineResult {
  html: string;
  /** Distinct URLs replaced by their data URI. */
  inlined: number;
  /** Distinct remote URLs that could not be fetched (their images keep the URL). */
  failed: number;
}

const WORKERS = 3;

/**
 * Replaces every remote image of the HTML by its data URI, three downloads at a time. progress is
 * called after each distinct URL, in completion order. Never rejects because of an image.
 */
export async function inlineRemoteImages(html: string, progress?: (done: number, total: number) => void): Promise<InlineResult> {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const imgs = Array.from(doc.querySelectorAll('img'));
  const urls: string[] = [];
  const seen = new Set<string>();
  for (const img of imgs) {
    const src = img.getAttribute('src') ?? '';
    if (!seen.has(src)) {
      seen.add(src);
      if (isRemoteImageUrl(src)) urls.push(src);
    }
  }
  // Nothing to fetch: hand back the text untouched rather than the parser's rewrite of it.
  if (urls.length === 0) return { html, inlined: 0, failed: 0 };

  const found = new Map<string, string>();
  let cursor = 0;
  let done = 0;
  const worker = async () => {
    while (cursor < urls.length) {
      const url = urls[cursor++];
      const data = await fetchImageAsDataUrl(url);
      if (data !== null) found.set(url, data);
      done++;
      progress?.(done, urls.length);
    }
  };
  const workers: Promise<void>[] = [];
  for (let i = 0; i < Math.min(WORKERS, urls.length); i++) workers.push(worker());
  await Promise.all(workers);

  for (const img of imgs) {
    const data = found.get(img.getAttribute('src') ?? '');
    if (data !== undefined) img.setAttribute('src', data);
  }
  return { html: doc.body.innerHTML, inlined: found.size, failed: urls.length - found.size };
}

function decodedSize(dataUrl: string): Promise<{ w: number; h: number } | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve({ w: img.naturalWidth, h: img.naturalHeight });
    img.onerror = () => resolve(null);
    img.src = dataUrl;
  });
}

/** The pixel and byte size of a remote image, or null when it cannot be fetched or decoded. Never rejects. */
export async function measureRemoteImage(url: string): Promise<ImageMeasure | null> {
  const data = await fetchImageAsDataUrl(url);
  if (data === null) return null;
  const bytes = Math.floor(((data.length - data.indexOf(',') - 1) * 3) / 4);
  const size = await decodedSize(data);
  return size ? { w: size.w, h: size.h, bytes } : null;
}
