// The preview's render of the active draft: kept across interrupted renders, and held back while
// typing goes on when a render is too slow to follow every keystroke.
import { useEffect, useReducer, useState } from 'react';
import {
  type DensityScale,
  renderArticle,
  type RenderImages,
  type RenderOptions,
  type RenderResult,
  type Theme,
  createOffThreadRenderer,
  SUPERSEDED,
  startRenderWorker,
  type OffThreadRenderer,
  type WorkerPort,
} from '../render';
import { offerArticleSplit } from '../preview';

export type RenderInputs = [string, Theme, RenderImages, DensityScale, RenderOptions, boolean];

export interface RenderCache {
  inputs: RenderInputs;
  result: RenderResult;
  /** How long this render took, in ms. */
  took: number;
  /** The shorter of the last two renders' times: one render slowed by a busy machine is no trend. */
  cost: number;
}

/**
 * Where a preview keeps its last render. `offThread` is the worker its long drafts are rendered in
 * (null: none); when it is left out, the page's shared render worker.
 */
export interface RenderCacheRef {
  current: RenderCache | null;
  offThread?: OffThreadRenderer | null;
}

/** Drafts at least this long (characters) are rendered in a worker, away from typing. */
export const OFF_THREAD_CHARS = 200_000;

let shared: OffThreadRenderer | null | undefined;

function startWorker(): OffThreadRenderer | null {
  if (typeof Worker !== 'function') return null;
  try {
    return createOffThreadRenderer(startRenderWorker() as unknown as WorkerPort, offerArticleSplit);
  } catch {
    return null;
  }
}

/** The cache's render worker (the shared one is started on first use); null where there is none. */
function offThreadRenderer(cache: RenderCacheRef): OffThreadRenderer | null {
  if (cache.offThread === undefined && shared === undefined) shared = startWorker();
  const worker = cache.offThread === undefined ? shared : cache.offThread;
  return worker?.usable() ? worker : null;
}

/** Per worker, the newest render asked of it and its answer. */
const asked = new WeakMap<OffThreadRenderer, { inputs: RenderInputs; answer: Promise<RenderResult> }>();

/** The worker's render of `inputs`: the one already asked for when it was the newest request. */
function askWorker(worker: OffThreadRenderer, inputs: RenderInputs): Promise<RenderResult> {
  const last = asked.get(worker);
  if (last && sameInputs(last.inputs, inputs)) return last.answer;
  // Posting a long text to the worker copies it, which costs as much as mounting the screen: it
  // goes in a task of its own, not in the one that asked (the one that put the draft on the
  // screen). A request that a newer one overtook meanwhile is never posted.
  const answer: Promise<RenderResult> = new Promise<void>((resolve) => setTimeout(resolve, 0)).then(() => {
    if (asked.get(worker)?.answer !== answer) throw new Error(SUPERSEDED);
    const [text, theme, images, scale, options, highlight] = inputs;
    return worker.render(text, theme, images, scale, options, highlight);
  });
  asked.set(worker, { inputs, answer });
  return answer;
}

const NOTHING_YET: RenderResult = { body: '', html: '', hasImage: false };

/**
 * What a render in the worker counts as when the preview is held back while typing goes on: it
 * holds up nothing on the page but taking its answer in, so the preview waits for the shortest
 * pause in typing only, not for one as long as the render.
 */
export const OFF_THREAD_COST = 31;

function remember(cache: RenderCacheRef, inputs: RenderInputs, result: RenderResult, took: number, offThread = false) {
  const prev = cache.current;
  cache.current = { inputs, result, took, cost: offThread ? OFF_THREAD_COST : Math.min(took, prev ? prev.took : took) };
}

function sameInputs(a: RenderInputs, b: RenderInputs): boolean {
  return a.every((v, i) => v === b[i]);
}

/**
 * The preview's render result, kept across renders: a deferred render that a keystroke interrupts
 * is thrown away with its memos, and the next one would render the same long text again. A long
 * draft is rendered in the worker; until its result arrives the preview keeps the last one, and a
 * result that newer inputs overtook is never shown.
 */
export function useRenderedArticle(cache: RenderCacheRef, ...inputs: RenderInputs): RenderResult {
  const [, arrived] = useReducer((n: number) => n + 1, 0);
  const prev = cache.current;
  const fresh = prev !== null && sameInputs(prev.inputs, inputs);
  const [text, theme, images, scale, options, highlight] = inputs;
  const worker = !fresh && text.length >= OFF_THREAD_CHARS ? offThreadRenderer(cache) : null;
  useEffect(() => {
    if (!worker) return;
    let live = true;
    const started = performance.now();
    askWorker(worker, inputs).then(
      (result) => {
        if (!live) return;
        remember(cache, inputs, result, performance.now() - started, true);
        arrived();
      },
      (err: unknown) => {
        // A newer request took its place: its answer is the one to wait for.
        if (!live || (err instanceof Error && err.message === SUPERSEDED)) return;
        // The worker could not do it: the page renders this one itself.
        const t0 = performance.now();
        remember(cache, inputs, renderArticle(text, theme, images, scale, options), performance.now() - t0);
        arrived();
      },
    );
    return () => {
      live = false;
    };
    // `inputs` is these six values.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [worker, text, theme, images, scale, options, highlight]);
  if (fresh) return prev.result;
  if (worker) return prev ? prev.result : NOTHING_YET;
  // The last input, the highlighter's arrival, only asks for a new render with coloured code.
  const started = performance.now();
  const result = renderArticle(text, theme, images, scale, options);
  remember(cache, inputs, result, performance.now() - started);
  return result;
}

/**
 * Asks the worker for a long draft's render as soon as the text the preview is to show is known,
 * ahead of the preview itself: a draft just opened shows its opening first, and meanwhile the
 * whole of it is rendered already. The preview's own request for the same inputs takes this one.
 */
export function useRenderAhead(cache: RenderCacheRef, ...inputs: RenderInputs): void {
  const [text, theme, images, scale, options, highlight] = inputs;
  useEffect(() => {
    if (text.length < OFF_THREAD_CHARS) return;
    const prev = cache.current;
    if (prev && sameInputs(prev.inputs, inputs)) return;
    const worker = offThreadRenderer(cache);
    // What the answer holds is taken by the preview's request; a failure shows there too.
    if (worker) askWorker(worker, inputs).catch(() => {});
    // `inputs` is these six values.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text, theme, images, scale, options, highlight]);
}

/** A render slower than this (ms) holds the preview back while typing goes on. */
export const SLOW_RENDER_MS = 30;

/**
 * The text the preview renders: the active text itself, or, while rendering it takes longer than
 * a couple of frames (a very long draft), the text as it stood when typing last paused, so that
 * keystrokes never wait for a render. Another draft is taken at once.
 */
export function usePreviewText(text: string, draftId: string, renderCost: number): string {
  const slow = renderCost > SLOW_RENDER_MS;
  const [held, setHeld] = useState({ text, draftId });
  useEffect(() => {
    const take = () => setHeld((h) => (h.text === text && h.draftId === draftId ? h : { text, draftId }));
    if (!slow || draftId !== held.draftId) {
      take();
      return;
    }
    // Long enough to span the gaps between keystrokes of a burst of typing.
    const timer = setTimeout(take, Math.min(1500, Math.max(400, renderCost * 3)));
    return () => clearTimeout(timer);
  }, [text, draftId, slow, renderCost, held.draftId]);
  return slow && draftId === held.draftId ? held.text : text;
}
