// The right-hand pane: the rendered article as a reader sees it in WeChat, in a drawn phone while
// the pane is narrow and in a desktop window once it is wide, following the editor's scroll.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { BatteryFullIcon, CellSignalFullIcon, WifiHighIcon } from '@phosphor-icons/react';
import type { ScrollSync } from '../editor';
import type { Theme } from '../render';
import { fillArticle, newFillState, type FillState } from './articleFill';
import { articleSplitOf } from './articleSplits';
import { piecesLineAnchors } from './lineMarks';
import { bylineDate, previewTexts as t } from './paneTexts';
import { followEditorScroll, type AnchorCache } from './scrollMapping';
import { applyArticleThemeVars } from './themeVars';
import { PaneHead } from './PaneHead';
import { useWidthMode } from './useWidthMode';

export interface PreviewPaneProps {
  /**
   * The render result: its body is the article HTML. A long draft's result from the worker comes
   * with its pieces, and its body is then never read here.
   */
  article: { readonly body: string; readonly hasImage: boolean };
  /** The theme in use, without density scaling. */
  theme: Theme;
  densityName: string;
  /** Any change makes the pane measure its width again (the split or the view mode changed). */
  resizeKey: string;
  sync: ScrollSync;
}

const noop = () => {};

export function PreviewPane({ article, theme, densityName, resizeKey, sync }: PreviewPaneProps) {
  const { hasImage } = article;
  const rootRef = useRef<HTMLElement>(null);
  const scrollerRef = useRef<HTMLDivElement>(null);
  const screenRef = useRef<HTMLDivElement>(null);
  const articleRef = useRef<HTMLDivElement>(null);
  const [mountDate] = useState(() => new Date());
  // The article's line marks are known piece by piece from building it: only the anchors the
  // mapping reads are measured.
  const cache = useRef<AnchorCache>({ anchors: null, collect: (scroller) => piecesLineAnchors(scroller, fill.current.shown) });
  /** Schedules one follow step of the current subscription; a no-op while there is none. */
  const schedule = useRef<() => void>(noop);

  const fill = useRef<FillState>(newFillState());

  const { title, chunks } = useMemo(() => articleSplitOf(article), [article]);

  const widthMode = useWidthMode(rootRef, resizeKey);

  // The scroller gets its height in pixels: a height that flows from the frame's flexible boxes
  // makes the engine lay out the whole article again whenever anything beside it changes.
  useLayoutEffect(() => {
    const screen = screenRef.current;
    const scroller = scrollerRef.current;
    if (!screen || !scroller) return;
    const fit = () => {
      scroller.style.height = `${Math.max(0, screen.clientHeight - scroller.offsetTop)}px`;
    };
    fit();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(fit);
    observer.observe(screen);
    return () => observer.disconnect();
  }, [widthMode]);

  useLayoutEffect(() => applyArticleThemeVars(document.documentElement, theme), [theme]);

  useEffect(() => {
    let frame: number | null = null;
    const run = () => {
      frame = null;
      const scroller = scrollerRef.current;
      if (scroller) followEditorScroll(scroller, sync.state, cache.current);
    };
    const request = () => {
      if (frame === null) frame = requestAnimationFrame(run);
    };
    schedule.current = request;
    const unsubscribe = sync.subscribe(request);
    request();
    return () => {
      unsubscribe();
      if (frame !== null) cancelAnimationFrame(frame);
      schedule.current = noop;
    };
  }, [sync]);

  // The article enters the page piece by piece, each through the preview sanitiser; pieces that did
  // not change keep their nodes.
  useLayoutEffect(() => {
    const el = articleRef.current;
    if (!el) return;
    return fillArticle(el, fill.current, chunks, () => {
      cache.current.anchors = null;
      schedule.current();
    });
  }, [chunks]);

  // A new article or frame lays out anew: measure the anchors again on the next follow.
  useLayoutEffect(() => {
    cache.current.anchors = null;
    schedule.current();
  }, [article, widthMode]);

  useEffect(() => {
    const el = articleRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    // Images finishing loading, fonts arriving, a new width: the anchors have moved.
    const observer = new ResizeObserver(() => {
      cache.current.anchors = null;
      schedule.current();
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const desktop = widthMode === 'desktop';
  return (
    <section ref={rootRef} className="split-pane surface preview-side" data-width={widthMode}>
      <PaneHead theme={theme} densityName={densityName} hasImage={hasImage} desktop={desktop} />
      <div className="phone-stage scroll-thin">
        <div className="phone-frame">
          <span className="side-btn action" aria-hidden="true" />
          <span className="side-btn vol-up" aria-hidden="true" />
          <span className="side-btn vol-down" aria-hidden="true" />
          <span className="side-btn power" aria-hidden="true" />
          <div className="phone-screen" ref={screenRef}>
            <div className="desktop-bar">
              <span className="traffic t1" />
              <span className="traffic t2" />
              <span className="traffic t3" />
              <span className="bar-title">{t.barTitle(theme.name)}</span>
            </div>
            <div className="statusbar">
              <span className="sb-time">{t.statusTime}</span>
              <span className="dynamic-island" />
              <span className="sb-icons">
                <CellSignalFullIcon size={13} weight="fill" />
                <WifiHighIcon size={13} weight="bold" />
                <BatteryFullIcon size={17} weight="fill" />
              </span>
            </div>
            <div className="article-scroll scroll-thin" ref={scrollerRef}>
              <div className="article-head">
                <h1 className="head-title">{title || t.untitled}</h1>
                <div className="meta">
                  <span className="author">{t.author}</span>
                  <span className="byline">{bylineDate(mountDate)}</span>
                </div>
              </div>
              <div className="check-body" ref={articleRef} />
              <div className="article-footer">
                <div className="actions">
                  {t.actions.map((label) => (
                    <button key={label} type="button" className="action">
                      {label}
                    </button>
                  ))}
                </div>
              </div>
            </div>
            <div className="home-indicator" />
          </div>
        </div>
      </div>
    </section>
  );
}
