import type { RenderImages, VaultImages } from './types';
import { findClosingParen, lastSegment, percentDecode, splitDestAndTitle } from './syntax';

const REMOTE_SRC = /^(?:https?:\/\/|\/\/|data:|blob:)/i;

/** Sources used as written: web addresses, protocol-relative ones, data and blob URIs. */
export function isRemoteImageSrc(src: string): boolean {
  return REMOTE_SRC.test(src);
}

/**
 * The data URI of a local image source: tried as decoded, decoded file name, as written and file
 * name as written. Undefined when nothing matches.
 */
export function resolveLocalImage(src: string, images: RenderImages | undefined | null): string | undefined {
  if (!images || !src) return undefined;
  const decoded = percentDecode(src);
  for (const key of [decoded, lastSegment(decoded), src, lastSegment(src)]) {
    if (Object.prototype.hasOwnProperty.call(images, key)) return images[key];
  }
  return undefined;
}

/**
 * The render image map of a workspace: every path as it is, then each path's file name, owned by
 * the first path in map order that has it.
 */
export function renderImagesFrom(vaultImages: VaultImages): RenderImages {
  const out: RenderImages = Object.create(null);
  for (const path of Object.keys(vaultImages)) out[path] = vaultImages[path];
  for (const path of Object.keys(vaultImages)) {
    const name = path.slice(path.lastIndexOf('/') + 1);
    if (!(name in out)) out[name] = vaultImages[path];
  }
  return out;
}

function decodedFileName(text: string): string {
  return lastSegment(percentDecode(text));
}

const EMBED = /!\[\[([^\]\n]+)\]\]/g;

/** The image names a draft refers to (embeds and Markdown images), code blocks included. */
export function referencedImages(markdown: string): Set<string> {
  const names = new Set<string>();
  for (const m of markdown.matchAll(EMBED)) {
    const name = m[1].trim();
    if (!name) continue;
    names.add(name);
    names.add(decodedFileName(name));
  }
  let i = markdown.indexOf('![');
  while (i >= 0) {
    if (markdown[i + 2] === '[') {
      i = markdown.indexOf('![', i + 2);
      continue;
    }
    const close = markdown.indexOf(']', i + 2);
    if (close < 0) break;
    let next = close + 1;
    if (markdown[close + 1] === '(') {
      const end = findClosingParen(markdown, close + 1);
      if (end >= 0) {
        let inner = markdown.slice(close + 2, end).trim();
        if (inner.startsWith('<')) inner = inner.slice(1);
        if (inner.endsWith('>')) inner = inner.slice(0, -1);
        let { dest } = splitDestAndTitle(inner);
        // "<a b.png> "title"": the ">" sits before the title, not at the end.
        if (dest.endsWith('>')) dest = dest.slice(0, -1);
        if (dest && !isRemoteImageSrc(dest)) names.add(decodedFileName(dest));
        next = end + 1;
      }
    }
    i = markdown.indexOf('![', next);
  }
  return names;
}

/** Whether this text (one line, for the file tree's locate action) refers to the image name. */
export function lineReferencesImage(text: string, name: string): boolean {
  return referencedImages(text).has(name);
}
