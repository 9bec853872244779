export * from './client';
export { PublishDialog } from './PublishDialog';
export type { PublishDialogProps } from './PublishDialog';
export { DraftBoxDialog } from './draftbox/DraftBoxDialog';
export { SettingsDialog } from './settings/SettingsDialog';
export { publishDraft, buildArticleRecord } from './publish';
export { uploadArticleImages } from './imagePass';
export { cleanForWechat, contentLimitError, escapeStyleQuotes, firstContentImage, prePublishChecks } from './articleHtml';
export type { CoverChoice, ImagePassResult, PublishRequest, PublishResult, RoundTrip } from './publishTypes';
