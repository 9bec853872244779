// Publishing the rendered article into the account's draft box: clean-up, images, limits, cover,
// then the one request that creates or updates the draft.
import { stripRenderMarks } from '../preview';
import { MAX_AUTHOR, MAX_TITLE, cleanForWechat, contentLimitError, escapeStyleQuotes, firstContentImage } from './articleHtml';
import { addDraft, updateDraft, uploadCover } from './client';
import { clearUploadCache } from './uploadCache';
import { getAccessToken } from './tokenCache';
import { isWechatError } from './errors';
import { uploadArticleImages } from './imagePass';
import type { ImagePassResult, PublishRequest, PublishResult } from './publishTypes';
import { limitTexts, pipelineTexts } from './publishTexts';
import type { ArticleRecord, WechatAccount } from './types';

function checkTitleAndAuthor(title: string, author: string): void {
  if (!title) throw new Error(limitTexts.titleEmpty);
  if (title.length > MAX_TITLE) throw new Error(limitTexts.titleTooLong(title.length));
  if (author.length > MAX_AUTHOR) throw new Error(limitTexts.authorTooLong);
}

async function coverMediaId(token: string, req: PublishRequest, pass: ImagePassResult, content: string): Promise<string> {
  const progress = req.onProgress ?? (() => {});
  if (req.cover) {
    progress(pipelineTexts.uploadingCover);
    return uploadCover(token, { dataUrl: req.cover.dataUrl }, req.cover.filename);
  }
  if (req.target?.thumbMediaId) return req.target.thumbMediaId;
  if (pass.firstMediaId) return pass.firstMediaId;
  // Every image was on WeChat's CDN already, so none became material: the first one is uploaded now.
  const first = firstContentImage(content);
  if (!first) throw new Error(pipelineTexts.noCoverImage);
  progress(pipelineTexts.uploadingCover);
  return uploadCover(token, first.source, first.filename);
}

export function buildArticleRecord(
  account: WechatAccount,
  title: string,
  digest: string,
  content: string,
  thumbMediaId: string,
): ArticleRecord {
  // Built field by field: WeChat's documented order is kept in the JSON sent.
  const record = { title } as ArticleRecord;
  const author = account.author.trim();
  if (author) record.author = author;
  if (digest.trim()) record.digest = digest.trim();
  record.content = content;
  const source = account.sourceUrl.trim();
  if (source) record.content_source_url = source;
  record.thumb_media_id = thumbMediaId;
  record.need_open_comment = account.openComment ? 1 : 0;
  return record;
}

async function publishDraftOnce(account: WechatAccount, req: PublishRequest): Promise<PublishResult> {
  const progress = req.onProgress ?? (() => {});
  const title = req.title.trim();
  checkTitleAndAuthor(title, account.author.trim());

  progress(pipelineTexts.gettingToken);
  const token = await getAccessToken(account);
  const cleaned = cleanForWechat(stripRenderMarks(req.html));
  const pass = await uploadArticleImages(token, cleaned, (done, all) => progress(pipelineTexts.uploadingImages(done, all)));
  const content = escapeStyleQuotes(pass.html);
  const limit = contentLimitError(content);
  if (limit) throw new Error(limit + limitTexts.splitHint);

  const thumb = await coverMediaId(token, req, pass, content);
  const article = buildArticleRecord(account, title, req.digest, content, thumb);
  const extra = { uploaded: pass.uploaded, smallestEdge: pass.smallestEdge, roundTrip: pass.roundTrip };
  try {
    if (req.target) {
      progress(pipelineTexts.updatingDraft);
      await updateDraft(token, req.target.mediaId, req.target.index, article);
      return { mediaId: req.target.mediaId, updated: true, ...extra };
    }
    progress(pipelineTexts.addingDraft);
    const mediaId = await addDraft(token, article);
    return { mediaId, updated: false, ...extra };
  } catch (err) {
    if (isWechatError(err, 45166) || isWechatError(err, 45002)) {
      err.message += '\n\n' + limitTexts.sentSize(content.length, new TextEncoder().encode(content).length);
    }
    throw err;
  }
}

/** One publish; a stale media id (40007) empties the upload cache and runs it once more. */
export async function publishDraft(account: WechatAccount, req: PublishRequest): Promise<PublishResult> {
  try {
    return await publishDraftOnce(account, req);
  } catch (err) {
    if (!isWechatError(err, 40007)) throw err;
    req.onProgress?.(pipelineTexts.reuploading);
    clearUploadCache();
    return publishDraftOnce(account, req);
  }
}
