// The page's side of the render worker: one render in flight at a time from the page's view, a
// newer request supersedes the one before, the images cross over once per set.
import type { ArticleSplit } from './articleChunks';
import type { DensityScale } from './density';
import type { RenderResult } from './renderArticle';
import type { Theme } from './theme';
import type { RenderImages, RenderOptions } from './types';
import { applySplitEdit, applyStringEditToParts, bodyOf, partsOf, stringEdit, type StringParts } from './workerDelta';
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

/**
 * A render result whose body and styled form are put together when first read: the preview takes
 * a long article's pieces, and a body of tens of megabytes that nothing reads is never built.
 */
function resultOf(hasImage: boolean, body: () => string, html: () => string): RenderResult {
  const result = { hasImage } as RenderResult;
  let b: string | undefined;
  let h: string | undefined;
  Object.defineProperty(result, 'body', { enumerable: true, get: () => (b ??= body()) });
  Object.defineProperty(result, 'html', { enumerable: true, get: () => (h ??= html()) });
  return result;
}

/** `onSplit` is given each render that arrives with the preview's pieces of it, before the render resolves. */
export function createOffThreadRenderer(
  port: WorkerPort,
  onSplit?: (result: RenderResult, split: ArticleSplit) => void,
): OffThreadRenderer {
  let nextId = 1;
  let sentImages: RenderImages | null = null;
  // The text of the last request posted: the next one posts its changes against it.
  let sentText: string | null = null;
  let broken = false;
  let pending: { id: number; resolve: (r: RenderResult) => void; reject: (reason: unknown) => void } | null = null;

  // The page's copy of the worker's last answer, which the next one changes; its body and styled
  // form as parts once something needed them so.
  let last: { result: RenderResult; body: () => StringParts; html: () => StringParts; split: ArticleSplit } | null = null;
  // New pieces' keys that came ahead of their render.
  let ahead: { id: number; keys: string[] } | null = null;

  // Made once, and then the maker let go: it may hold the answer before, which would otherwise
  // stay alive behind every later one.
  const once = <T>(make: () => T) => {
    let maker: (() => T) | null = make;
    let made: T | undefined;
    return (): T => {
      if (maker) {
        made = maker();
        maker = null;
      }
      return made as T;
    };
  };

  port.onmessage = ({ data }) => {
    if (data.kind === 'pieces') {
      if (ahead?.id !== data.id) ahead = { id: data.id, keys: [] };
      for (const key of data.keys) ahead.keys.push(key);
      return;
    }
    if (data.kind === 'rendered') {
      const prev = last;
      const split = data.split;
      if (data.keysAhead) {
        const keys = ahead?.id === data.id ? ahead.keys : [];
        split.fresh = split.fresh.map((c, i) => ({ key: keys[i], base: c.base }));
      }
      ahead = null;
      const pieces = applySplitEdit(prev?.split ?? null, split);
      const bodyForm = data.body;
      const body =
        'frame' in bodyForm
          ? once(() => partsOf(bodyOf(pieces, bodyForm.frame)))
          : once(() => applyStringEditToParts(prev ? prev.body() : null, bodyForm.edit));
      const htmlForm = data.html;
      // Around the body, the styled form is put together without copying either.
      const html =
        'around' in htmlForm
          ? once(() => {
              const [open, close] = htmlForm.around;
              return { parts: [open, ...body().parts, close], whole: open + body().whole + close };
            })
          : once(() => applyStringEditToParts(prev ? prev.html() : null, htmlForm.edit));
      // A change of its own needs the one before it: taken now, before that one is let go.
      if (!('frame' in bodyForm)) body();
      if (!('around' in htmlForm)) html();
      last = {
        result: resultOf(
          data.hasImage,
          () => body().whole,
          () => html().whole,
        ),
        body,
        html,
        split: pieces,
      };
    }
    if (!pending || data.id !== pending.id) return;
    const { resolve, reject } = pending;
    pending = null;
    if (data.kind === 'rendered' && last) {
      onSplit?.(last.result, last.split);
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
          const change = sentText === null ? text : stringEdit(sentText, text);
          sentText = null;
          port.postMessage({
            kind: 'render',
            id,
            text: change,
            theme,
            scale: scale ?? null,
            options: options ?? null,
            highlight,
          });
          sentText = text;
        } catch (err) {
          // Something in the inputs does not cross to a worker: this render stays on the page, and
          // the next request posts its text whole.
          pending = null;
          sentImages = null;
          reject(err);
        }
      });
    },
  };
}
