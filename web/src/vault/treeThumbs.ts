// Decoded sizes of the workspace images the tree shows as thumbnails, kept for the page's life.

export interface ImageSize {
  w: number;
  h: number;
}

/** Path, ":" and the data URI's length → decoded size; a changed image gets an entry of its own. */
export const imageSizeCache = new Map<string, ImageSize>();

export function imageSizeKey(path: string, dataUri: string): string {
  return `${path}:${dataUri.length}`;
}

/** The pixel size of an image, or a rejection when it does not decode. */
export function decodeImageSize(dataUri: string): Promise<ImageSize> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => {
      if (img.naturalWidth > 0 && img.naturalHeight > 0) resolve({ w: img.naturalWidth, h: img.naturalHeight });
      else reject(new Error('empty image'));
    };
    img.onerror = () => reject(new Error('undecodable image'));
    img.src = dataUri;
  });
}

/**
 * Decodes, one after another, the images of `paths` that have no cached size yet. Stops as soon
 * as `stopped` says so; resolves to whether anything was cached.
 */
export async function cacheImageSizes(
  paths: string[],
  images: Record<string, string>,
  stopped: () => boolean,
  decode: (dataUri: string) => Promise<ImageSize> = decodeImageSize,
): Promise<boolean> {
  let cached = false;
  for (const path of paths) {
    const uri = images[path];
    if (!uri) continue;
    const key = imageSizeKey(path, uri);
    if (imageSizeCache.has(key)) continue;
    let size: ImageSize | null = null;
    try {
      size = await decode(uri);
    } catch {
      // Left out of the cache, so the next pass tries again.
    }
    if (size) {
      imageSizeCache.set(key, size);
      cached = true;
    }
    if (stopped()) return cached;
  }
  return cached;
}
