// The page's side of the render worker: one render in flight at a time from the page's view, a
// newer request supersedes the one before, the images cross over once per set.
import type { ArticleSplit } from './articleChunks';
import type { DensityScale } from './density';
import type { RenderResult } from './renderArticle';
import type { Theme } from './theme';
import type { RenderImages, RenderOptions } from './types';
import { applySplitEdit, applyStringEditToParts, unpackStrings, type StringParts } from './workerDelta';
import type { FromWorker, ToWorker } from './workerHost';

/** What the client needs of a Worker (a stand-in in tests). */
export interface WorkerPort {
  postMessage(message: ToWorker): void;
  onmessage: ((event: { data: FromWorker }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface OffThreadRenderer {
  render(
    text: string,
    theme: Theme,
    images: RenderImages,
    scale: DensityScale | null | undefined,
    options: RenderOptions | null | undefined,
    highlight: boolean,
  ): Promise<RenderResult>;
  /** False once the worker failed to start or broke: renders go back to the page. */
  usable(): boolean;
}

/** The reason a render's promise is rejected when a newer request took its place. */
export const SUPERSEDED = 'superseded';

/** `onSplit` is given the preview's pieces of each article that arrives, before its render resolves. */
export function createOffThreadRenderer(
  port: WorkerPort,
  onSplit?: (body: string, split: ArticleSplit) => void,
): OffThreadRenderer {
  let nextId = 1;
  let sentImages: RenderImages | null = null;
  let broken = false;
  let pending: { id: number; resolve: (r: RenderResult) => void; reject: (reason: unknown) => void } | null = null;

  // The page's copy of the worker's last answer, which the next one changes.
  let last: { result: RenderResult; body: StringParts; html: StringParts; split: ArticleSplit } | null = null;

  port.onmessage = ({ data }) => {
    if (data.kind === 'rendered') {
      const { split } = data;
      let bodyEdit = data.body;
      if (data.packed) {
        const [middle, ...keys] = unpackStrings(data.packed);
        bodyEdit = { ...bodyEdit, middle };
        split.fresh = split.fresh.map((c, i) => ({ key: keys[i], base: c.base }));
      }
      const body = applyStringEditToParts(last?.body ?? null, bodyEdit);
      // Around the body, the styled form is put together without copying either.
      const html =
        'around' in data.html
          ? { parts: [data.html.around[0], ...body.parts, data.html.around[1]], whole: data.html.around[0] + body.whole + data.html.around[1] }
          : applyStringEditToParts(last?.html ?? null, data.html.edit);
      const result: RenderResult = { body: body.whole, html: html.whole, hasImage: data.hasImage };
      last = { result, body, html, split: applySplitEdit(last?.split ?? null, split) };
    }
    if (!pending || data.id !== pending.id) return;
    const { resolve, reject } = pending;
    pending = null;
    if (data.kind === 'rendered' && last) {
      onSplit?.(last.result.body, last.split);
      resolve(last.result);
    } else if (data.kind === 'failed') reject(new Error(data.reason));
  };
  port.onerror = () => {
    broken = true;
    pending?.reject(new Error('the render worker failed'));
    pending = null;
  };

  return {
    usable: () => !broken,
    render(text, theme, images, scale, options, highlight) {
      if (broken) return Promise.reject(new Error('the render worker failed'));
      pending?.reject(new Error(SUPERSEDED));
      const id = nextId++;
      return new Promise<RenderResult>((resolve, reject) => {
        pending = { id, resolve, reject };
        try {
          if (images !== sentImages) {
            port.postMessage({ kind: 'images', images });
            sentImages = images;
          }
          port.postMessage({ kind: 'render', id, text, theme, scale: scale ?? null, options: options ?? null, highlight });
        } catch (err) {
          // Something in the inputs does not cross to a worker: this render stays on the page.
          pending = null;
          sentImages = null;
          reject(err);
        }
      });
    },
  };
}
