// The page's client of the WeChat Official Account API: token, image material, drafts, probes.
import { dataUrlBytes, fitImageToBytes, measureImage } from '../common';
import { isWechatError } from './errors';
import { forgetAccessToken } from './tokenStore';
import { getAccessToken } from './tokenCache';
import { answerNumber, answerText, callWechat } from './transport';
import { clientTexts } from './texts';
import { readUploadCache, uploadCacheKey, writeUploadCache } from './uploadCache';
import type {
  ArticleRecord,
  ConnectionReport,
  DraftArticle,
  DraftItem,
  DraftPage,
  ImageSource,
  UploadedImage,
  WechatAccount,
} from './types';

/** Largest image WeChat takes as material. */
export const MAX_MATERIAL_BYTES = 10_485_760;

const FROM_APPMSG = /[?&]from=appmsg\b/i;

/** https, and the from=appmsg parameter WeChat's editor expects on article images. */
export function normalizeWechatImageUrl(url: string): string {
  let out = url.replace(/^http:\/\//i, 'https://');
  if (!FROM_APPMSG.test(out)) out += (out.includes('?') ? '&' : '?') + 'from=appmsg';
  return out;
}

const sourceText = (source: ImageSource) => ('dataUrl' in source ? source.dataUrl : source.url);

export async function testWechatConnection(account: WechatAccount): Promise<ConnectionReport> {
  forgetAccessToken();
  const token = await getAccessToken(account);
  try {
    const answer = await callWechat('probe', { token });
    return { canPublish: true, message: clientTexts.connectionOk(answerNumber(answer.total_count, 0)) };
  } catch (err) {
    if (isWechatError(err, 48001)) return { canPublish: false, message: clientTexts.noDraftPermission + err.raw };
    throw err;
  }
}

export async function getOutboundIp(_account: WechatAccount): Promise<string> {
  const answer = await callWechat('whoami');
  return answerText(answer.ip);
}

export async function uploadBodyImage(token: string, source: ImageSource, name: string): Promise<UploadedImage> {
  const cache = readUploadCache();
  const key = await uploadCacheKey(sourceText(source));
  const hit = cache[key];
  if (hit) return { url: normalizeWechatImageUrl(hit.url), mediaId: hit.mediaId ?? '' };

  let image = source;
  let measured: UploadedImage['measured'];
  if ('dataUrl' in source) {
    const fitted = await fitImageToBytes(source.dataUrl, MAX_MATERIAL_BYTES);
    measured = await measureImage(fitted);
    console.log(
      clientTexts.bodyImageLog(name, measured.w, measured.h, Math.round(dataUrlBytes(fitted) / 1024), fitted === source.dataUrl),
    );
    image = { dataUrl: fitted };
  }
  const answer = await callWechat('material', { token, image, name });
  const returned = answerText(answer.url);
  if (!returned) throw new Error(clientTexts.noImageUrl);
  const url = normalizeWechatImageUrl(returned);
  const mediaId = answerText(answer.media_id);
  cache[key] = { url, mediaId };
  writeUploadCache(cache);
  return measured ? { url, mediaId, measured } : { url, mediaId };
}

export async function uploadCover(token: string, source: ImageSource, name: string): Promise<string> {
  const cache = readUploadCache();
  const key = 'cover:' + (await uploadCacheKey(sourceText(source)));
  const hit = cache[key]?.mediaId;
  if (hit) return hit;
  const image = 'dataUrl' in source ? { dataUrl: await fitImageToBytes(source.dataUrl, MAX_MATERIAL_BYTES) } : source;
  const answer = await callWechat('material', { token, image, name });
  const mediaId = answerText(answer.media_id);
  if (!mediaId) throw new Error(clientTexts.noCoverMediaId);
  cache[key] = { url: answerText(answer.url), mediaId };
  writeUploadCache(cache);
  return mediaId;
}

export async function addDraft(token: string, article: ArticleRecord): Promise<string> {
  const answer = await callWechat('draft', { token, body: { articles: [article] } });
  return answerText(answer.media_id);
}

export async function updateDraft(token: string, mediaId: string, index: number, article: ArticleRecord): Promise<void> {
  await callWechat('draftupdate', { token, body: { media_id: mediaId, index, articles: article } });
}

function normalizeArticle(raw: unknown): DraftArticle {
  const a = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  return {
    title: answerText(a.title),
    author: answerText(a.author),
    digest: answerText(a.digest),
    content: answerText(a.content),
    content_source_url: answerText(a.content_source_url),
    thumb_media_id: answerText(a.thumb_media_id),
    thumb_url: answerText(a.thumb_url).replace(/^http:\/\//i, 'https://'),
    need_open_comment: answerNumber(a.need_open_comment, 0),
    url: answerText(a.url),
  };
}

const articlesOf = (list: unknown): DraftArticle[] => (Array.isArray(list) ? list.map(normalizeArticle) : []);

export async function listDrafts(account: WechatAccount, offset: number, count: number): Promise<DraftPage> {
  const token = await getAccessToken(account);
  const answer = await callWechat('draftget', { token, body: { offset, count, no_content: 1 } });
  const items: DraftItem[] = (Array.isArray(answer.item) ? answer.item : []).map((raw: unknown) => {
    const it = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    const content = (it.content && typeof it.content === 'object' ? it.content : {}) as Record<string, unknown>;
    return {
      media_id: answerText(it.media_id),
      update_time: answerNumber(it.update_time, 0),
      articles: articlesOf(content.news_item),
    };
  });
  return { total: answerNumber(answer.total_count, items.length), items };
}

export async function getDraftArticles(account: WechatAccount, mediaId: string): Promise<DraftArticle[]> {
  const token = await getAccessToken(account);
  const answer = await callWechat('draftitem', { token, body: { media_id: mediaId } });
  return articlesOf(answer.news_item);
}
