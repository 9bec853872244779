// What leaves the screen with the article: the copy, the long image and the publish dialog's title
// and HTML. Each renders the editor's current text, not the deferred one the preview shows.
import { useCallback, useMemo, useState } from 'react';
import { copyArticle, exportLongImage } from '../preview';
import { articleTitle, loadHighlighter } from '../render';
import type { Draft } from '../vault';
import { renderInputs, type ArticleInputs } from './articleInputs';

export interface ArticleNow {
  inputs: ArticleInputs;
  active: Draft | null;
}

export function useArticleActions(
  latest: { readonly current: ArticleNow },
  flashStatus: (text: string) => void,
  publishOpen: boolean,
) {
  const [copying, setCopying] = useState(false);
  const [exporting, setExporting] = useState(false);
  const onCopy = useCallback(() => {
    void copyArticle(latest.current.inputs, { flashStatus, setCopying });
  }, [latest, flashStatus]);
  const onExportImage = useCallback(() => {
    const now = latest.current;
    void exportLongImage({ ...now.inputs, draftName: now.active?.name }, { flashStatus, setExporting });
  }, [latest, flashStatus]);
  // Worked out when the publish dialog opens, from the editor's text at that moment. Only the open
  // dialog reads it: rendering a long draft here whenever the screen mounts (at start, with a long
  // draft open) would hold the page for seconds.
  const publishTitle = useMemo(() => {
    if (!publishOpen) return '';
    const now = latest.current;
    return articleTitle(renderInputs(now.inputs).body) || now.active?.name || '';
  }, [latest, publishOpen]);
  const buildPublishHtml = useCallback(async () => {
    await loadHighlighter();
    return renderInputs(latest.current.inputs).html;
  }, [latest]);
  return { onCopy, copying, onExportImage, exporting, publishTitle, buildPublishHtml };
}
