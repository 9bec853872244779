// WeChat article pages are read directly: the reader service cannot get past their checks.
import { nativeFetch } from '../shell';
import { WECHAT_ARTICLE_HOST } from '../render';
import { ARTICLE_MAX_BYTES, reasonOf, StatusError, type FetchedArticle } from './article';
import { htmlToMarkdown } from './htmlToMarkdown';
import { fetchTexts } from './importTexts';

export const WECHAT_USER_AGENT =
  'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36';
export const WECHAT_ACCEPT_LANGUAGE = 'zh-CN,zh;q=0.9';

/** Exactly the article host: sub-domains and look-alikes go to the reader service. */
export function isWechatArticleUrl(url: string): boolean {
  try {
    return new URL(url).hostname === WECHAT_ARTICLE_HOST;
  } catch {
    return false;
  }
}

function elementText(doc: Document, id: string): string {
  return (doc.getElementById(id)?.textContent ?? '').replace(/\s+/g, ' ').trim();
}

/** The creation time the page's script carries, as ISO 8601 UTC, or "". */
export function wechatPublishTime(pageText: string): string {
  const m = /(?:var\s+)?(?:oriCreateTime|create_time)\s*=\s*(["'])(\d{10})\1/.exec(pageText);
  return m ? new Date(Number(m[2]) * 1000).toISOString() : '';
}

export async function scrapeWechatArticle(url: string, signal?: AbortSignal): Promise<FetchedArticle> {
  let text: string;
  try {
    const res = await nativeFetch(url, {
      method: 'GET',
      headers: { 'User-Agent': WECHAT_USER_AGENT, 'Accept-Language': WECHAT_ACCEPT_LANGUAGE },
      signal,
      maxBytes: ARTICLE_MAX_BYTES,
    });
    if (!res.ok) {
      void res.body.cancel().catch(() => {});
      throw new StatusError(res.status);
    }
    text = await res.text();
  } catch (err) {
    if (err instanceof StatusError) throw new Error(fetchTexts.wechatStatus(err.status));
    if (signal?.aborted) throw new Error(fetchTexts.cancelled);
    throw new Error(fetchTexts.wechatUnreachable(reasonOf(err)));
  }
  // A parsed document is inert: its scripts do not run and its images do not load.
  const doc = new DOMParser().parseFromString(text, 'text/html');
  const article = doc.getElementById('js_content');
  if (!article) {
    if (text.includes('环境异常')) throw new Error(fetchTexts.wechatVerify);
    if (text.includes('该内容已被发布者删除') || text.includes('内容无法查看')) throw new Error(fetchTexts.wechatDeleted);
    throw new Error(fetchTexts.wechatNoArticle);
  }
  return {
    title: elementText(doc, 'activity-name'),
    markdown: htmlToMarkdown(article, url),
    url,
    byline: [elementText(doc, 'js_author_name'), elementText(doc, 'js_name')].filter(Boolean).join(' · '),
    publishedTime: wechatPublishTime(text),
  };
}
