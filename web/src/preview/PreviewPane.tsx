// The right-hand pane: the rendered article as a reader sees it in WeChat, in a drawn phone while
// the pane is narrow and in a desktop window once it is wide, following the editor's scroll.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { BatteryFullIcon, CellSignalFullIcon, WifiHighIcon } from '@phosphor-icons/react';
import type { ScrollSync } from '../editor';
import { articleTitle, stripArticleTitle, type Theme } from '../render';
import { articleChunks, buildChunks, missingChunks, patchArticle, type ShownChunk } from './articlePatch';
import { canDeferLayout, deferLayout, undeferLayout } from './deferredLayout';
import { bylineDate, previewTexts as t } from './paneTexts';
import { followEditorScroll, type AnchorCache } from './scrollMapping';
import { applyArticleThemeVars } from './themeVars';
import { widthModeOf, type WidthMode } from './widthMode';

export interface PreviewPaneProps {
  /** The render result's body: the article HTML. */
  body: string;
  /** The theme in use, without density scaling. */
  theme: Theme;
  hasImage: boolean;
  densityName: string;
  /** Any change makes the pane measure its width again (the split or the view mode changed). */
  resizeKey: string;
  sync: ScrollSync;
}

const noop = () => {};

/** New pieces built before the first paint: more than a screen of them. */
export const FIRST_SLICE = 60;
/** New pieces built per round after that; rounds go on within one task up to its time budget. */
export const LATER_SLICE = 100;
/** ms of building per task after the first paint: frames and keys get their turn in between. */
const SLICE_BUDGET_MS = 40;
/** Pieces whose deferred layout is taken back per frame once the whole article is in. */
const UNDEFER_SLICE = 250;
/** The stylesheet's estimate of a deferred piece's height: the first screen's mean. */
const DEFERRED_SIZE_VAR = '--preview-deferred-size';

/** Pieces marked to be laid out later, and how many of them have had the mark taken off. */
interface DeferredPieces {
  list: Element[];
  done: number;
}

export function PreviewPane({ body, theme, hasImage, densityName, resizeKey, sync }: PreviewPaneProps) {
  const rootRef = useRef<HTMLElement>(null);
  const scrollerRef = useRef<HTMLDivElement>(null);
  const screenRef = useRef<HTMLDivElement>(null);
  const articleRef = useRef<HTMLDivElement>(null);
  const [widthMode, setWidthMode] = useState<WidthMode>('phone');
  const [mountDate] = useState(() => new Date());
  const cache = useRef<AnchorCache>({ anchors: null });
  /** Schedules one follow step of the current subscription; a no-op while there is none. */
  const schedule = useRef<() => void>(noop);

  const shownChunks = useRef<ShownChunk[]>([]);
  const deferred = useRef<DeferredPieces>({ list: [], done: 0 });

  const { title, chunks } = useMemo(() => {
    const title = articleTitle(body);
    // The head shows the title, so the article drops its first heading.
    return { title, chunks: articleChunks(title ? stripArticleTitle(body) : body) };
  }, [body]);

  const measure = useRef(() => {
    const el = rootRef.current;
    if (el) setWidthMode(widthModeOf(el.getBoundingClientRect().width));
  }).current;

  useLayoutEffect(() => {
    const el = rootRef.current;
    measure();
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measure());
    observer.observe(el);
    return () => observer.disconnect();
  }, [measure]);

  useLayoutEffect(() => {
    measure();
  }, [resizeKey, measure]);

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
  // not change keep their nodes. A long new article (another draft opened) shows its first screen
  // at once and takes the rest in slices of a few dozen ms each, so that the first screen is
  // painted before the rest is sanitised and built. Those later pieces are laid out when they come
  // near the view until the whole article is in; then they are laid out a slice per frame.
  useLayoutEffect(() => {
    const el = articleRef.current;
    if (!el) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let frame: number | null = null;
    const pending = deferred.current;
    const defer = canDeferLayout() ? (nodes: readonly Node[]) => deferLayout(nodes, pending.list) : undefined;
    // A task queued now may run before the engine paints: a task queued from inside the frame's
    // callbacks runs once that frame has been painted.
    const afterFrame = (next: () => void) => {
      frame = requestAnimationFrame(() => {
        frame = null;
        timer = setTimeout(() => {
          timer = null;
          next();
        }, 0);
      });
    };
    const complete = () => shownChunks.current.length >= chunks.length;
    const remeasure = () => {
      cache.current.anchors = null;
      schedule.current();
    };
    // Pieces laid out in full change the article's height: the observer below measures again.
    const undefer = () => {
      pending.done = undeferLayout(pending.list, pending.done, UNDEFER_SLICE);
      if (pending.done < pending.list.length) afterFrame(undefer);
      else {
        pending.list = [];
        pending.done = 0;
        remeasure();
      }
    };
    const finish = () => {
      if (pending.done < pending.list.length) afterFrame(undefer);
    };
    // The rest is built off the page and goes in at once when complete: the frames in between
    // have nothing new to lay out.
    let staged: {
      from: number;
      to: number;
      tail: number;
      at: number;
      built: ShownChunk[];
      nodes: DocumentFragment;
    } | null = null;
    const rest = () => {
      if (!staged) {
        const gap = missingChunks(shownChunks.current, chunks);
        if (gap.from + gap.tail !== shownChunks.current.length) {
          // Not what a first slice leaves: patch the usual way.
          shownChunks.current = patchArticle(el, shownChunks.current, chunks, Infinity, defer);
          remeasure();
          finish();
          return;
        }
        if (defer && pending.list.length === pending.done && el.childElementCount > 0) {
          // Laid out already by the frame just painted: no extra layout.
          const mean = el.getBoundingClientRect().height / el.childElementCount;
          if (mean > 0) el.style.setProperty(DEFERRED_SIZE_VAR, `${Math.round(mean)}px`);
        }
        staged = { ...gap, at: gap.from, built: [], nodes: el.ownerDocument.createDocumentFragment() };
      }
      const s = staged;
      const started = performance.now();
      do {
        const end = Math.min(s.to, s.at + LATER_SLICE);
        for (const chunk of buildChunks(el.ownerDocument, chunks.slice(s.at, end), defer)) {
          for (const node of chunk.nodes) s.nodes.appendChild(node);
          s.built.push(chunk);
        }
        s.at = end;
      } while (s.at < s.to && performance.now() - started < SLICE_BUDGET_MS);
      if (s.at < s.to) {
        timer = setTimeout(rest, 0);
        return;
      }
      const shown = shownChunks.current;
      const tail = shown.slice(shown.length - s.tail);
      // Before the first node of the kept end (a piece sanitised to nothing has none).
      let before: Node | null = null;
      for (const chunk of tail) if ((before = chunk.nodes[0] ?? null)) break;
      el.insertBefore(s.nodes, before && before.parentNode === el ? before : null);
      shownChunks.current = [...shown.slice(0, s.from), ...s.built, ...tail];
      // The rest has arrived: what was measured covered only part of the article.
      remeasure();
      finish();
    };
    shownChunks.current = patchArticle(el, shownChunks.current, chunks, FIRST_SLICE);
    if (complete()) finish();
    else afterFrame(rest);
    return () => {
      if (timer !== null) clearTimeout(timer);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [chunks]);

  // A new article or frame lays out anew: measure the anchors again on the next follow.
  useLayoutEffect(() => {
    cache.current.anchors = null;
    schedule.current();
  }, [body, widthMode]);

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
      <header className="pane-head">
        <div className="pane-path" title={t.pathTitle}>
          <span className="seg last">{theme.name}</span>
          <span className="seg">{densityName}</span>
        </div>
        <div className="pane-head-right">
          {hasImage && <span className="pane-stat warn">{t.imageNote}</span>}
          <span className="pane-stat" title={desktop ? t.desktopTitle : t.phoneTitle}>
            {desktop ? t.desktop : t.phone}
          </span>
        </div>
      </header>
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
