import markdownIt, { type MarkdownIt } from 'markdown-it';
import footnote from 'markdown-it-footnote';
import mark from 'markdown-it-mark';
import { installBlockRules } from './blocks';
import { renderCodeBlock } from './codeBlock';
import { installExtensions } from './extensions';
import { footnoteTail } from './footnoteTail';
import { installInlineRules } from './inline';

/** The page's one markdown-it instance with every rule of the article renderer installed. */
function createArticleMarkdown(): MarkdownIt {
  const md = markdownIt({ html: true, breaks: false, linkify: false, typographer: false });
  md.use(footnote);
  md.core.ruler.at('footnote_tail', footnoteTail);
  md.use(mark);
  installExtensions(md);
  installBlockRules(md);
  installInlineRules(md);
  md.renderer.rules.fence = renderCodeBlock;
  md.renderer.rules.code_block = renderCodeBlock;
  return md;
}

export const articleMarkdown: MarkdownIt = createArticleMarkdown();
