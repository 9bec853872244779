// Shapes shared by the client, the publishing pipeline, the draft box and the settings dialog.
import type { ImageMeasure } from '../common';

/** The user's account settings. */
export interface WechatAccount {
  appid: string;
  secret: string;
  author: string;
  sourceUrl: string;
  openComment: boolean;
}

/** An existing draft article that a publish overwrites. */
export interface DraftTarget {
  mediaId: string;
  /** The article's position in the draft, from 0. */
  index: number;
  thumbMediaId: string;
  title: string;
}

/** One article of a draft, every field present. */
export interface DraftArticle {
  title: string;
  author: string;
  digest: string;
  content: string;
  content_source_url: string;
  thumb_media_id: string;
  thumb_url: string;
  need_open_comment: number;
  url: string;
}

export interface DraftItem {
  media_id: string;
  /** Seconds since the epoch. */
  update_time: number;
  articles: DraftArticle[];
}

export interface DraftPage {
  total: number;
  items: DraftItem[];
}

export interface ConnectionReport {
  canPublish: boolean;
  message: string;
}

export interface UploadedImage {
  url: string;
  mediaId: string;
  /** Present only when this call uploaded a data URL. */
  measured?: ImageMeasure;
}

/** An image to upload: a data URL, or an address to download. */
export type ImageSource = { dataUrl: string } | { url: string };

/** The article record sent with the draft routes, fields in WeChat's order. */
export interface ArticleRecord {
  title: string;
  author?: string;
  digest?: string;
  content: string;
  content_source_url?: string;
  thumb_media_id: string;
  need_open_comment: 0 | 1;
}

/** The message line in the footer of the WeChat dialogs. */
export interface DialogMessage {
  kind: 'ok' | 'warn' | 'fail';
  message: string;
}
