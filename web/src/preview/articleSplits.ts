// Long drafts are rendered in the worker, which cuts the article into its pieces as well: the page
// takes those pieces instead of cutting megabytes of HTML again within one frame.
import { splitArticle, type ArticleSplit } from '../render';

/** An article: its body, or the render result that holds it (whose body may be built when read). */
export type ShownArticle = string | { readonly body: string };

let offered: { article: ShownArticle; split: ArticleSplit } | null = null;

const bodyOf = (article: ShownArticle) => (typeof article === 'string' ? article : article.body);

/** Keeps the split made of `article` elsewhere, for when the preview shows that article. */
export function offerArticleSplit(article: ShownArticle, split: ArticleSplit): void {
  offered = { article, split };
}

/** The split of `article`: the one offered for it, or one made here. */
export function articleSplitOf(article: ShownArticle): ArticleSplit {
  if (offered) {
    // The offered article is most often the very one shown, and then nothing is read of it.
    if (offered.article === article) return offered.split;
    if (typeof article === 'string' && bodyOf(offered.article) === article) return offered.split;
  }
  return splitArticle(bodyOf(article));
}
