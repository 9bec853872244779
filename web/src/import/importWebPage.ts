// From a fetched article to the text of a new draft, with its images stored in the workspace.
import { fetchImageAsDataUrl } from '../preview';
import { dataUrlBytes, dataUrlMime } from '../common';
import type { FetchedArticle } from './article';
import { fetchArticle } from './fetchArticle';
import { remoteImageUrls, replaceImageUrls } from './imageLinks';
import { fetchTexts, importTexts } from './importTexts';

export const MAX_IMPORT_IMAGES = 60;
export const MAX_IMPORT_IMAGE_BYTES = 12 * 1024 * 1024;
export const IMPORT_IMAGE_WORKERS = 3;

export interface ImportOptions {
  withImages: boolean;
  /** Stores one image; resolves to its workspace path, or nothing when it was not stored. */
  addImage(name: string, dataUri: string): Promise<string | undefined>;
  /** Image file names in use; every name chosen is added. */
  taken: Set<string>;
  onProgress?(done: number, total: number): void;
  signal?: AbortSignal;
}

export interface ImportResult {
  title: string;
  markdown: string;
  saved: number;
  missed: number;
}

const EXTENSIONS: Record<string, string> = {
  'image/jpeg': 'jpg',
  'image/jpg': 'jpg',
  'image/png': 'png',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'image/avif': 'avif',
  'image/svg+xml': 'svg',
  'image/bmp': 'bmp',
};

export function imageExtension(dataUri: string): string {
  return EXTENSIONS[dataUrlMime(dataUri)] ?? 'jpg';
}

// Control characters other than white space: the workspace refuses a file name holding one, and
// the image would then stay remote.
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u0008\u000e-\u001f]/g;

function nameStem(title: string): string {
  let stem = title
    .replace(/[\\/:*?"<>|]/g, '')
    .replace(CONTROL, '')
    .replace(/\s+/g, '-')
    .replace(/^[.-]+|[.-]+$/g, '')
    .slice(0, 24);
  // Short names read better cut at a word boundary than mid-word.
  const dash = stem.lastIndexOf('-');
  if (dash >= 8) stem = stem.slice(0, dash);
  return stem || 'web';
}

/** "{stem}-{position}.{ext}", with "-2", "-3"… when taken; the name is reserved in taken. */
export function importImageName(title: string, position: number, dataUri: string, taken: Set<string>): string {
  const stem = nameStem(title);
  const ext = imageExtension(dataUri);
  let name = `${stem}-${position}.${ext}`;
  for (let n = 2; taken.has(name); n++) name = `${stem}-${position}-${n}.${ext}`;
  taken.add(name);
  return name;
}

/** The URL's host name without "www.", or the URL itself when it does not parse. */
export function sourceHost(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, '');
  } catch {
    return url;
  }
}

/** Title heading, quoted source line, body; one line break at the end. */
export function composeImportedDraft(article: FetchedArticle, body: string): string {
  const source = [
    `${importTexts.sourceLabel}[${sourceHost(article.url)}](${article.url})`,
    article.byline,
    article.publishedTime.slice(0, 10),
  ].filter(Boolean);
  const parts: string[] = [];
  if (article.title) parts.push('# ' + article.title);
  parts.push('> ' + source.join(' · '), body);
  return parts.join('\n\n') + '\n';
}

async function storeImages(
  urls: string[],
  title: string,
  options: ImportOptions,
): Promise<{ stored: Map<string, string>; missed: number }> {
  const list = urls.slice(0, MAX_IMPORT_IMAGES);
  const stored = new Map<string, string>();
  let missed = urls.length - list.length;
  let next = 0;
  let done = 0;
  const worker = async () => {
    while (next < list.length && !options.signal?.aborted) {
      // Taken and advanced with no wait in between: no two workers share a position.
      const position = ++next;
      const url = list[position - 1];
      // An image larger than the import keeps is not downloaded past that size.
      const dataUri = await fetchImageAsDataUrl(url, MAX_IMPORT_IMAGE_BYTES);
      if (dataUri !== null && dataUrlBytes(dataUri) <= MAX_IMPORT_IMAGE_BYTES) {
        const name = importImageName(title, position, dataUri, options.taken);
        try {
          const path = await options.addImage(name, dataUri);
          if (path) stored.set(url, path);
          else missed++;
        } catch (err) {
          console.warn(importTexts.imageWriteFailed, url, err);
          missed++;
        }
      } else {
        missed++;
      }
      done++;
      options.onProgress?.(done, list.length);
    }
  };
  const workers: Promise<void>[] = [];
  for (let i = 0; i < Math.min(IMPORT_IMAGE_WORKERS, list.length); i++) workers.push(worker());
  await Promise.all(workers);
  return { stored, missed };
}

/** Fetches the page and composes the new draft's text; remote images optionally become local files. */
export async function importWebPage(url: string, options: ImportOptions): Promise<ImportResult> {
  const article = await fetchArticle(url, options.signal);
  let body = article.markdown;
  let saved = 0;
  let missed = 0;
  if (options.withImages) {
    const result = await storeImages(remoteImageUrls(body), article.title, options);
    if (options.signal?.aborted) throw new Error(fetchTexts.cancelled);
    saved = result.stored.size;
    missed = result.missed;
    body = replaceImageUrls(body, result.stored);
  }
  return { title: article.title, markdown: composeImportedDraft(article, body), saved, missed };
}
