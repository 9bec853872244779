// The draft box's list: one row per article, paging by drafts, and the article reader's document.
import type { DraftArticle, DraftItem } from '../types';

export const PAGE_SIZE = 10;

export interface DraftRow {
  mediaId: string;
  /** Seconds since the epoch. */
  updateTime: number;
  /** The article's position in its draft, from 0. */
  index: number;
  /** How many articles the draft holds. */
  count: number;
  article: DraftArticle;
}

export function flattenDrafts(items: DraftItem[]): DraftRow[] {
  const rows: DraftRow[] = [];
  for (const item of items) {
    item.articles.forEach((article, index) => {
      rows.push({ mediaId: item.media_id, updateTime: item.update_time, index, count: item.articles.length, article });
    });
  }
  return rows;
}

/** Paging counts drafts, not rows. */
export function pageInfo(offset: number, total: number) {
  return {
    page: Math.floor(offset / PAGE_SIZE) + 1,
    pages: Math.max(1, Math.ceil(total / PAGE_SIZE)),
    hasPrev: offset > 0,
    hasNext: offset + PAGE_SIZE < total,
  };
}

const two = (n: number) => String(n).padStart(2, '0');

/** Local time as YYYY-MM-DD HH:MM; empty for 0. */
export function formatDraftTime(seconds: number): string {
  if (!seconds) return '';
  const d = new Date(seconds * 1000);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** The article the row names, or the draft's first when the answer has none at that index. */
export function articleAt(articles: DraftArticle[], index: number): DraftArticle | undefined {
  return articles[index] ?? articles[0];
}

const PREVIEW_STYLE =
  'body{margin:0;padding:16px;font:15px/1.75 -apple-system,BlinkMacSystemFont,"PingFang SC",sans-serif;' +
  'color:#1c1c1e;background:#fff}img{max-width:100%;height:auto}';

/** The reader frame's document: the article HTML as WeChat holds it, for a sandboxed frame only. */
export function previewDocument(html: string): string {
  return `<!doctype html><html><head><meta charset="utf-8"><style>${PREVIEW_STYLE}</style></head><body>${html}</body></html>`;
}
