// Turns image files and data URLs into data URLs of bounded size, with the webview's own image
// decoder and a 2D canvas. Every attempt re-encodes from the one decoded image, so quality never
// degrades from step to step. Failures reject with the plain texts below.

/** The longer side allowed for editor images and covers, in px. */
export const maxImageSide = 1920;
/** The size allowed for editor images and covers (2.5 MiB), measured with `dataUrlBytes`. */
export const maxImageBytes = 2_621_440;
/** JPEG steps as [longer side in px, quality]. */
export const jpegLadder: ReadonlyArray<readonly [number, number]> = [
  [1920, 0.92],
  [1440, 0.88],
  [1080, 0.82],
];
/** Last resort of `fitImageToBytes` when no ladder step fits. */
const fallbackStep = [900, 0.7] as const;

export const intakeTexts = {
  readFailed: '图片读取失败',
  decodeFailed: '图片解码失败',
  noCanvas: '无法创建画布',
  processFailed: '图片处理失败',
} as const;

export interface ImageMeasure {
  /** Natural width in px. */
  w: number;
  /** Natural height in px. */
  h: number;
  /** Decoded size of the data URL in bytes. */
  bytes: number;
}

export interface IntakeFailure {
  name: string;
  error: string;
}

export interface IntakeResult {
  /** The names the images were stored under, in the order of the files. */
  names: string[];
  failures: IntakeFailure[];
}

/** The MIME type of a data URL: the text between "data:" and the first ";", lower-cased. */
export function dataUrlMime(dataUrl: string): string {
  const semi = dataUrl.indexOf(';');
  if (semi < 0) return '';
  const start = dataUrl.startsWith('data:') ? 5 : 0;
  return dataUrl.slice(start, semi).toLowerCase();
}

/** Bytes the base64 part of a data URL decodes to, from its length alone. */
export function dataUrlBytes(dataUrl: string): number {
  const comma = dataUrl.indexOf(',');
  const b = comma < 0 ? dataUrl : dataUrl.slice(comma + 1);
  const pad = b.endsWith('==') ? 2 : b.endsWith('=') ? 1 : 0;
  return Math.max(0, Math.floor((b.length * 3) / 4) - pad);
}

export function readImageFile(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === 'string') resolve(reader.result);
      else reject(intakeTexts.readFailed);
    };
    reader.onerror = () => reject(reader.error?.message || intakeTexts.readFailed);
    reader.readAsDataURL(file);
  });
}

export function decodeImage(dataUrl: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(intakeTexts.decodeFailed);
    img.src = dataUrl;
  });
}

function longerSide(img: HTMLImageElement): number {
  return Math.max(img.naturalWidth, img.naturalHeight);
}

/** Draws the image scaled so that its longer side is at most maxSide (never enlarged) and encodes it. */
export async function drawScaled(img: HTMLImageElement, maxSide: number, mime: string, quality: number): Promise<string> {
  const side = longerSide(img);
  // An image without an intrinsic size (some SVGs) is drawn as it comes rather than divided by zero.
  const s = side > 0 ? Math.min(1, maxSide / side) : 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(img.naturalWidth * s));
  canvas.height = Math.max(1, Math.round(img.naturalHeight * s));
  const ctx = canvas.getContext('2d');
  if (!ctx) throw intakeTexts.noCanvas;
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
  return canvas.toDataURL(mime, quality);
}

export async function measureImage(dataUrl: string): Promise<ImageMeasure> {
  const img = await decodeImage(dataUrl);
  return { w: img.naturalWidth, h: img.naturalHeight, bytes: dataUrlBytes(dataUrl) };
}

/** Tries the steps in order; the first result within maxBytes wins, else the last one tried. */
async function firstFitting(
  img: HTMLImageElement,
  steps: ReadonlyArray<readonly [number, string, number]>,
  maxBytes: number,
): Promise<string> {
  let last = '';
  for (const [side, mime, quality] of steps) {
    last = await drawScaled(img, side, mime, quality);
    if (dataUrlBytes(last) <= maxBytes) return last;
  }
  return last;
}

const jpegSteps = jpegLadder.map(([side, q]) => [side, 'image/jpeg', q] as const);

/** An image for the editor or a cover: at most `maxImageSide` on its longer side and `maxImageBytes`. */
export async function compressForEditor(file: File): Promise<string> {
  const d = await readImageFile(file);
  // Re-encoding a GIF would keep only its first frame.
  if (file.type === 'image/gif') return d;
  const img = await decodeImage(d);
  if (longerSide(img) <= maxImageSide && dataUrlBytes(d) <= maxImageBytes) return d;
  const steps =
    file.type === 'image/png' ? [[1920, 'image/png', 1] as const, [1440, 'image/png', 1] as const, ...jpegSteps] : jpegSteps;
  return firstFitting(img, steps, maxImageBytes);
}

/** A data URL of at most maxBytes where the ladder allows; JPEG and PNG that fit pass untouched. */
export async function fitImageToBytes(dataUrl: string, maxBytes: number): Promise<string> {
  const mime = dataUrlMime(dataUrl);
  const bytes = dataUrlBytes(dataUrl);
  const plain = mime === 'image/jpeg' || mime === 'image/png';
  if (plain && bytes <= maxBytes) return dataUrl;
  const img = await decodeImage(dataUrl);
  // Other kinds are re-encoded once at their own size, so that the receiver gets a JPEG.
  if (!plain && bytes <= maxBytes) return drawScaled(img, Math.max(1, longerSide(img)), 'image/jpeg', 0.92);
  for (const [side, mime, q] of jpegSteps) {
    const out = await drawScaled(img, side, mime, q);
    if (dataUrlBytes(out) <= maxBytes) return out;
  }
  return drawScaled(img, fallbackStep[0], 'image/jpeg', fallbackStep[1]);
}

function extensionForMime(mime: string): string {
  const ext: Record<string, string> = {
    'image/png': 'png',
    'image/jpeg': 'jpg',
    'image/gif': 'gif',
    'image/webp': 'webp',
    'image/svg+xml': 'svg',
    'image/bmp': 'bmp',
    'image/avif': 'avif',
  };
  return ext[mime] ?? 'png';
}

/**
 * The first of name, stem-2.ext, stem-3.ext, … that is not in taken. Names are compared ignoring
 * case, because the images folder may live on a file system that does.
 */
export function freeImageName(name: string, taken: ReadonlySet<string>): string {
  const has = (n: string) => taken.has(n.toLowerCase());
  if (!has(name)) return name;
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const ext = dot > 0 ? name.slice(dot) : '';
  for (let n = 2; ; n++) {
    const candidate = `${stem}-${n}${ext}`;
    if (!has(candidate)) return candidate;
  }
}

function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

/**
 * Compresses the files one after another and hands each result to addImage without waiting for
 * the write. Each image gets a name that is free among `taken` (the workspace's image file names)
 * and the names given earlier in the same call, since storing under a taken name would replace that
 * image everywhere it is referenced. Never rejects: a file that fails is listed in failures.
 */
export async function compressImageFiles(
  files: readonly File[],
  addImage: (name: string, dataUrl: string) => unknown,
  taken: Iterable<string> = [],
): Promise<IntakeResult> {
  const used = new Set<string>();
  for (const n of taken) used.add(n.toLowerCase());
  const names: string[] = [];
  const failures: IntakeFailure[] = [];
  for (const file of files) {
    let dataUrl: string;
    try {
      dataUrl = await compressForEditor(file);
    } catch (err) {
      console.error(intakeTexts.processFailed, file.name, err);
      failures.push({ name: file.name, error: errorText(err) });
      continue;
    }
    const own = file.name.trim() ? file.name : `image.${extensionForMime(dataUrlMime(dataUrl))}`;
    const name = freeImageName(own, used);
    used.add(name.toLowerCase());
    names.push(name);
    // The caller reports a failed write itself; a rejection must not go unhandled here.
    const pending = addImage(name, dataUrl);
    if (pending && typeof (pending as PromiseLike<unknown>).then === 'function') {
      Promise.resolve(pending).catch(() => undefined);
    }
  }
  return { names, failures };
}
