// The preview's article: typing runs ahead of the preview, a long draft shows its opening first
// and is rendered in the worker, and the code is coloured once the highlighter has come.
import { useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { useHeadFirst } from '../preview';
import { highlighterReady, loadHighlighter, type RenderResult } from '../render';
import type { ArticleInputs } from './articleInputs';
import { usePreviewText, useRenderAhead, useRenderedArticle, type RenderCache } from './previewRender';

/** Whether the code highlighter is in; it is loaded once the screen is up. */
function useHighlighter(): boolean {
  const [ready, setReady] = useState(highlighterReady);
  useEffect(() => {
    if (highlighterReady()) return;
    let alive = true;
    void loadHighlighter().then(() => {
      if (alive) setReady(highlighterReady());
    });
    return () => {
      alive = false;
    };
  }, []);
  return ready;
}

export function usePreviewArticle(inputs: ArticleInputs, activeId: string): RenderResult {
  const { text, theme, images, scale, options } = inputs;
  const highlighterOk = useHighlighter();
  const renderCache = useRef<RenderCache | null>(null);
  // Typing runs ahead of the preview: the render follows when the page has time for it.
  const previewSource = usePreviewText(text, activeId, renderCache.current?.cost ?? 0);
  useRenderAhead(renderCache, previewSource, theme, images, scale, options, highlighterOk);
  const previewDraft = useMemo(() => ({ text: previewSource, draftId: activeId }), [previewSource, activeId]);
  const previewText = useHeadFirst(useDeferredValue(previewDraft), previewSource, activeId);
  return useRenderedArticle(renderCache, previewText, theme, images, scale, options, highlighterOk);
}
