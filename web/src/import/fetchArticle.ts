// Fetching an article: WeChat pages directly, every other page through the reader service, which
// answers with the page's article already in Markdown.
import { nativeFetch } from '../shell';
import { ARTICLE_MAX_BYTES, reasonOf, StatusError, type FetchedArticle } from './article';
import { fetchTexts, readerStatusMessage } from './importTexts';
import { parseReaderResponse } from './readerParse';
import { readerKey } from './readerSettings';
import { isWechatArticleUrl, scrapeWechatArticle } from './wechatArticle';

export const READER_ENDPOINT = 'https://r.jina.ai/';
/** The page time-out the service is asked for, in seconds. */
export const READER_PAGE_TIMEOUT = '30';
/** Our own limit on a reader request. */
export const READER_ABORT_MS = 90_000;

function readerHeaders(key: string): [string, string][] {
  const headers: [string, string][] = [
    ['Accept', 'application/json'],
    ['Content-Type', 'application/x-www-form-urlencoded'],
    ['X-Retain-Images', 'all'],
    ['X-Base', 'final'],
    ['X-Timeout', READER_PAGE_TIMEOUT],
  ];
  if (key) headers.push(['Authorization', 'Bearer ' + key]);
  return headers;
}

async function fetchThroughReader(url: string, signal?: AbortSignal): Promise<FetchedArticle> {
  const key = readerKey();
  const own = new AbortController();
  const timer = setTimeout(() => own.abort(), READER_ABORT_MS);
  const onAbort = () => own.abort();
  if (signal?.aborted) own.abort();
  signal?.addEventListener('abort', onAbort);
  let text: string;
  try {
    const res = await nativeFetch(READER_ENDPOINT, {
      method: 'POST',
      headers: readerHeaders(key),
      body: 'url=' + encodeURIComponent(url),
      signal: own.signal,
      maxBytes: ARTICLE_MAX_BYTES,
    });
    if (!res.ok) {
      void res.body.cancel().catch(() => {});
      throw new StatusError(res.status);
    }
    // The time limit covers the answer's body too: a stalled body is as slow as a stalled head.
    text = await res.text();
  } catch (err) {
    if (err instanceof StatusError) throw new Error(readerStatusMessage(err.status, key !== ''));
    if (signal?.aborted) throw new Error(fetchTexts.cancelled);
    if (own.signal.aborted) throw new Error(fetchTexts.timeout);
    throw new Error(fetchTexts.unreachable(new URL(READER_ENDPOINT).hostname, reasonOf(err)));
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', onAbort);
  }
  const article = parseReaderResponse(text, url);
  if (!article.markdown.trim()) throw new Error(fetchTexts.empty);
  return article;
}

/** The article at url. Rejects with an Error whose message the import dialog shows as it stands. */
export function fetchArticle(url: string, signal?: AbortSignal): Promise<FetchedArticle> {
  if (isWechatArticleUrl(url)) return scrapeWechatArticle(url, signal);
  return fetchThroughReader(url, signal);
}
