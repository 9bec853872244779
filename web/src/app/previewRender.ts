// The preview's render of the active draft: kept across interrupted renders, and held back while
// typing goes on when a render is too slow to follow every keystroke.
import { useEffect, useState } from 'react';
import {
  type DensityScale,
  renderArticle,
  type RenderImages,
  type RenderOptions,
  type RenderResult,
  type Theme,
} from '../render';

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
 * The preview's render result, kept across renders: a deferred render that a keystroke interrupts
 * is thrown away with its memos, and the next one would render the same long text again.
 */
export function useRenderedArticle(cache: { current: RenderCache | null }, ...inputs: RenderInputs): RenderResult {
  const prev = cache.current;
  if (prev && prev.inputs.every((v, i) => v === inputs[i])) return prev.result;
  const [text, theme, images, scale, options] = inputs;
  // The last input, the highlighter's arrival, only asks for a new render with coloured code.
  const started = performance.now();
  const result = renderArticle(text, theme, images, scale, options);
  const took = performance.now() - started;
  cache.current = { inputs, result, took, cost: Math.min(took, prev ? prev.took : took) };
  return result;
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
