import { lazyPart } from '../common';
import type { runImport as RunImport } from './importHandler';

export { htmlToMarkdown } from './htmlToMarkdown';
export { resolveLink, type ConvertContext } from './resolveLink';
export { escapeMarkdown, collapseSpaces } from './markdownText';
export type { FetchedArticle } from './article';
export { fetchArticle, READER_ENDPOINT } from './fetchArticle';
export { isWechatArticleUrl, scrapeWechatArticle } from './wechatArticle';
export { parseReaderResponse, parseReaderText, cleanReaderMarkdown, dropRepeatedTitle } from './readerParse';
export { readerStatusMessage, siteStatusMessage, READER_SITE } from './importTexts';
export { readerKey, setReaderKey, readerWithImages, setReaderWithImages } from './readerSettings';
export { normalizeImportUrl } from './importUrl';
export { remoteImageUrls, replaceImageUrls, rewriteImageLinks, splitLinkDestination } from './imageLinks';
export { importWebPage, importImageName, imageExtension, composeImportedDraft } from './importWebPage';
export type { ImportOptions, ImportResult } from './importWebPage';
export type { ImportDialogProps } from './ImportDialog';
export type { ImportHost } from './importHandler';

// The dialog and the import itself come in chunks of their own with their first use: the first
// screen has no need of them.
export const ImportDialog = lazyPart(() => import('./ImportDialog').then((m) => m.ImportDialog));
export const runImport: typeof RunImport = (...args) => import('./importHandler').then((m) => m.runImport(...args));
