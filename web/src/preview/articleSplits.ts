// Long drafts are rendered in the worker, which cuts the article into its pieces as well: the page
// takes those pieces instead of cutting megabytes of HTML again within one frame.
import { splitArticle, type ArticleSplit } from '../render';

let offered: { body: string; split: ArticleSplit } | null = null;

/** Keeps the split made of `body` elsewhere, for when the preview shows that body. */
export function offerArticleSplit(body: string, split: ArticleSplit): void {
  offered = { body, split };
}

/** The split of `body`: the one offered for it, or one made here. */
export function articleSplitOf(body: string): ArticleSplit {
  // The offered body is most often the very string shown, and then this compare costs nothing.
  if (offered && offered.body === body) return offered.split;
  return splitArticle(body);
}
