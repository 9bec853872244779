// The article as fetched from the web, before it becomes a draft.

export interface FetchedArticle {
  title: string;
  /** The article body in Markdown. */
  markdown: string;
  /** The page's address. */
  url: string;
  byline: string;
  /** As the source gives it; ISO 8601 UTC from the WeChat scraper, or "". */
  publishedTime: string;
}

/**
 * The largest answer read for one article, the reader service's or a WeChat page's: many times a
 * long article with its markup, and a bound on what an answer that never ends can take.
 */
export const ARTICLE_MAX_BYTES = 16 * 1024 * 1024;

/** The message of a rejection, whatever was thrown. */
export function reasonOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** An answer outside 200-299, carried to the place that words it. */
export class StatusError extends Error {
  constructor(readonly status: number) {
    super(`HTTP ${status}`);
  }
}
