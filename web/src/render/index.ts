// The article renderer: themes and densities, Markdown → inline-styled article HTML, code
// highlighting, title and image helpers, and the safe form for the application's own page.

export type {
  Appearance,
  CodeChrome,
  CssMap,
  HeadingDecor,
  OrderedMarker,
  QuoteStyle,
  RuleStyle,
  TableStyle,
  Theme,
  ThemeBody,
  ThemeCallout,
  ThemeCode,
  ThemeCodeBlock,
  ThemeFootnote,
  ThemeHeading,
  ThemeHeadingSizes,
  ThemeImage,
  ThemeLink,
  ThemeList,
  ThemeMark,
  ThemeQuote,
  ThemeRule,
  ThemeTable,
} from './theme';
export type { RenderImages, RenderOptions, VaultImages } from './types';
export type { ListFrame, QuoteFrame, RenderEnv, RenderFlow } from './flow';
export type { RenderResult } from './renderArticle';
export type { DensityPreset, DensityScale } from './density';

export {
  builtinTheme,
  builtinThemes,
  classicTheme,
  darkCodePalette,
  darkThemes,
  lightCodePalette,
  lightThemes,
  monoStack,
  sansStack,
  serifStack,
} from './themes';
export { applyDensity, densityName, densityPresets, densityScale } from './density';
export { scaledPx, styleString } from './style';
export { renderArticle } from './renderArticle';
export { articleTitle, stripArticleTitle } from './title';
export { isRemoteImageSrc, lineReferencesImage, referencedImages, renderImagesFrom, resolveLocalImage } from './images';
export { findClosingParen, splitDestAndTitle } from './syntax';
export { linkFootnotePass, taskCalloutPass, WECHAT_ARTICLE_HOST } from './passes';
export {
  applyCodePalette,
  highlightCache,
  highlightCode,
  highlighterReady,
  loadHighlighter,
  splitHighlightedLines,
} from './highlight';
export { languageWord, renderCodeBlock } from './codeBlock';
export { previewSafeHtml, previewSafeNodes } from './sanitize';
export { createOffThreadRenderer, SUPERSEDED, type OffThreadRenderer, type WorkerPort } from './workerClient';
export { startRenderWorker } from './renderWorker';
export { escapeHtml } from './escape';
export { articleHead } from './articleHead';
export { isParagraphRun, paragraphRunHtml } from './longParagraph';
export {
  articleChunks,
  chunkHtml,
  keptAsWritten,
  RELATIVE_LINE,
  showsNothing,
  splitArticle,
  splitTopLevel,
  type ArticleChunk,
  type ArticleSplit,
} from './articleChunks';
