// The preview pane and what leaves it: the copy, the long image, the article's remote images.
export { PreviewPane } from './PreviewPane';
export { useHeadFirst } from './headFirst';
export { offerArticleSplit } from './articleSplits';
export { copyArticle } from './copy';
export { exportLongImage } from './longImageExport';
export { fetchImageAsDataUrl, imageDataCache, measureRemoteImage } from './remoteImages';
export { isWechatImageUrl, REMOTE_IMAGE_MAX_BYTES } from './imageUrls';
export { withImageTimeLimit } from './imageTimeLimit';
export { stripRenderMarks } from './renderMarks';
