import { describe, expect, it } from 'vitest';
import { renderArticle } from '../render';
import { splitArticle } from '../render';
import { articleSplitOf, offerArticleSplit } from './articleSplits';

describe('articleSplitOf', () => {
  const body = renderArticle('# 标题\n\n一段。\n\n- 项\n').body;

  it('cuts the article itself when nothing was offered for it', () => {
    expect(articleSplitOf(body)).toEqual(splitArticle(body));
    expect(articleSplitOf(body).title).toBe('标题');
  });

  it('takes the split offered for the same body, and only for it', () => {
    const offered = splitArticle(body);
    offerArticleSplit(body, offered);
    expect(articleSplitOf(body)).toBe(offered);
    // An equal body that is another string is the same article.
    expect(articleSplitOf((' ' + body).slice(1))).toBe(offered);
    const other = body.replace('一段', '两段');
    expect(articleSplitOf(other)).toEqual(splitArticle(other));
  });

  it('takes the split offered for a render result without reading its body', () => {
    const offered = splitArticle(body);
    const result = {
      get body(): string {
        throw new Error('the body was read');
      },
    };
    offerArticleSplit(result, offered);
    expect(articleSplitOf(result)).toBe(offered);
    expect(articleSplitOf({ body })).toEqual(offered);
  });
});
