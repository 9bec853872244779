// The article drawn as one tall PNG: laid out off screen at phone width, wrapped in an SVG
// foreignObject, painted onto a canvas and encoded.
import { articleTitle, previewSafeHtml, stripArticleTitle, type Theme } from '../render';
import { longImageBackground, longImageHeader, longImageLayoutStyle } from './longImageHeader';
import { longImageScaleFor, longImageWidth } from './longImageSize';
import { longImageTexts } from './longImageTexts';

export interface LongImageInput {
  /** Article HTML (the render result's body) with its remote images inlined. */
  body: string;
  /** The theme in use. */
  theme: Theme;
  /** The byline's author. */
  author: string;
}

const SVG_NS = 'http://www.w3.org/2000/svg';

/** Resolves when every image inside has loaded or failed and the page's fonts are ready. */
export async function waitForLayoutAssets(element: Element): Promise<void> {
  const pending = Array.from(element.querySelectorAll('img'))
    .filter((img) => !img.complete)
    .map(
      (img) =>
        new Promise<void>((resolve) => {
          img.addEventListener('load', () => resolve(), { once: true });
          img.addEventListener('error', () => resolve(), { once: true });
        }),
    );
  await Promise.all(pending);
  const fonts = (document as Document & { fonts?: { ready?: Promise<unknown> } }).fonts;
  if (fonts?.ready) await fonts.ready;
}

/** The SVG document that shows the serialised layout (XHTML) at its own size. */
export function longImageSvg(layoutXml: string, h: number): string {
  return (
    `<svg xmlns="${SVG_NS}" width="${longImageWidth}" height="${h}">` +
    `<foreignObject x="0" y="0" width="100%" height="100%">${layoutXml}</foreignObject></svg>`
  );
}

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(longImageTexts.renderFailed));
    img.src = src;
  });
}

function canvasPng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(longImageTexts.encodeFailed))), 'image/png');
  });
}

/** The article as a PNG blob; rejects with one of the user's texts. */
export async function renderLongImage({ body, theme, author }: LongImageInput): Promise<Blob> {
  const title = articleTitle(body);
  const bg = longImageBackground(theme);

  const holder = document.createElement('div');
  holder.style.cssText = `position:fixed;left:-10000px;top:0;width:${longImageWidth}px;opacity:0;pointer-events:none;z-index:-1`;
  const layout = document.createElement('div');
  layout.setAttribute('style', longImageLayoutStyle(theme));
  layout.innerHTML = previewSafeHtml(title ? longImageHeader(title, theme, author) + stripArticleTitle(body) : body);
  // An image set to load lazily never loads off screen, and the export would wait for it forever.
  for (const img of Array.from(layout.querySelectorAll('img'))) img.removeAttribute('loading');
  holder.appendChild(layout);
  document.body.appendChild(holder);
  try {
    await waitForLayoutAssets(layout);
    const h = Math.ceil(layout.getBoundingClientRect().height);
    const scale = longImageScaleFor(h);
    const svg = longImageSvg(new XMLSerializer().serializeToString(layout), h);
    const image = await loadImage('data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg));

    const canvas = document.createElement('canvas');
    canvas.width = longImageWidth * scale;
    canvas.height = h * scale;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error(longImageTexts.noCanvas);
    ctx.fillStyle = bg;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(image, 0, 0, canvas.width, canvas.height);
    return await canvasPng(canvas);
  } finally {
    holder.remove();
  }
}
