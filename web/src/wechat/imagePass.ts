// Points every image of the article at WeChat: each distinct source is uploaded once as material.
import { isWechatImageUrl, measureRemoteImage } from '../preview';
import { parseBody, imageUploadName } from './articleHtml';
import { isWechatError } from './errors';
import { uploadBodyImage } from './client';
import type { ImagePassResult, RoundTrip } from './publishTypes';
import { pipelineTexts } from './publishTexts';
import type { UploadedImage } from './types';

/** The same image at the size step the article body shows ("/640" in place of the stored "/0"). */
export function renderedStepUrl(url: string): string {
  return url.replace(/\/0(?=\?|$)/, '/640');
}

async function measureRoundTrip(uploaded: UploadedImage): Promise<RoundTrip | undefined> {
  if (!uploaded.measured) return undefined;
  const stored = await measureRemoteImage(uploaded.url);
  if (!stored) return undefined;
  const rendered = (await measureRemoteImage(renderedStepUrl(uploaded.url))) ?? undefined;
  console.log(pipelineTexts.roundTripLog(uploaded.measured, stored, rendered));
  return rendered
    ? { sent: uploaded.measured, stored, rendered, url: uploaded.url }
    : { sent: uploaded.measured, stored, url: uploaded.url };
}

export async function uploadArticleImages(
  token: string,
  html: string,
  progress?: (done: number, all: number) => void,
): Promise<ImagePassResult> {
  const body = parseBody(html);
  const images = Array.from(body.querySelectorAll('img')).map((img, i) => ({
    img,
    src: img.getAttribute('src') ?? '',
    name: imageUploadName(img.getAttribute('alt') ?? '', i + 1),
  }));
  const qualifying = images.filter(({ src }) => src !== '' && !isWechatImageUrl(src));
  if (qualifying.length === 0) return { html, uploaded: 0 };

  const addresses = new Map<string, string>();
  const result: ImagePassResult = { html: '', uploaded: 0 };
  let done = 0;
  // One at a time: the upload cache is read and written whole around each upload.
  for (const { img, src, name } of qualifying) {
    if (!addresses.has(src)) {
      let uploaded: UploadedImage;
      try {
        uploaded = await uploadBodyImage(token, src.startsWith('data:') ? { dataUrl: src } : { url: src }, name);
      } catch (err) {
        if (isWechatError(err)) throw err;
        throw new Error(pipelineTexts.imageFailed(name, err instanceof Error ? err.message : String(err ?? '')));
      }
      addresses.set(src, uploaded.url);
      if (!result.firstMediaId && uploaded.mediaId) result.firstMediaId = uploaded.mediaId;
      if (uploaded.measured) {
        const edge = Math.max(uploaded.measured.w, uploaded.measured.h);
        result.smallestEdge = result.smallestEdge === undefined ? edge : Math.min(result.smallestEdge, edge);
        if (!result.roundTrip) result.roundTrip = await measureRoundTrip(uploaded);
      }
    }
    img.setAttribute('src', addresses.get(src)!);
    progress?.(++done, qualifying.length);
  }
  result.html = body.innerHTML;
  result.uploaded = addresses.size;
  if (!result.roundTrip) delete result.roundTrip;
  return result;
}
