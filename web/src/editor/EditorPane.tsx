import { useCallback, useEffect, useLayoutEffect, useRef, useState, type Ref } from 'react';
import { EditorView } from '@codemirror/view';
import { afterNextPaint } from '../common';
import { EditorHead } from './EditorHead';
import { EditorToolbar } from './EditorToolbar';
import { OutlineDrawer } from './OutlineDrawer';
import { publishEditorView } from './pageHook';
import { editorScrollPosition } from './scrollPosition';
import type { ScrollSync } from './scrollSync';
import { carriedCount, type RunningCount } from './runningCount';
import { editorSetup, isUserEdit, jumpToLine, replaceDocument, settleLanguage, type EditorSetup } from './setup';
import { knowCharacterCount } from './stats';
import { createTextHandoff, type TextTarget } from './textHandoff';
import { useDeferredEditor, type EditorMaking } from './useDeferredEditor';
import { listenForImages, useImageIntake } from './useImageIntake';

/** A request to put the cursor on a line; the nonce grows with every request. */
export interface JumpRequest {
  /** 0-based line index. */
  line: number;
  nonce: number;
}

export interface EditorPaneProps {
  /** The active draft's text ("" with no draft). */
  value: string;
  /**
   * The whole text after the user's edits (never for a text that came in through value): after
   * each edit of a short draft, once typing pauses in a long one.
   */
  onChange(text: string): void;
  /**
   * Each of the user's edits, as it is made: `handOver` is null when its text went to onChange
   * already, else it hands the waiting text to onChange now.
   */
  onEdit?(handOver: (() => void) | null): void;
  /** Stores one image; the editor does not wait for it. */
  onAddImage(name: string, dataUrl: string): unknown;
  /** File names of the workspace's images, for completion and for choosing free names. */
  imageNames: readonly string[];
  /** The active draft's id ("" with no draft). */
  draftId: string;
  sync: ScrollSync;
  jumpRequest?: JumpRequest | null;
  collapsed: boolean;
  widthPct: number;
  saving: boolean;
  /** The pane's root element, whose width the split bar sets while dragging. */
  ref?: Ref<HTMLElement>;
}

export function EditorPane(props: EditorPaneProps) {
  const { value, draftId, jumpRequest, collapsed, widthPct, saving, ref } = props;
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const setupRef = useRef<EditorSetup | null>(null);
  /**
   * The text the editor last held or was given, or null when the editor holds a text not made into
   * a string yet; a value equal to it is no news.
   */
  const lastKnown = useRef<string | null>(value);
  /** The character count of the editor's document, carried along with the user's edits once known. */
  const running = useRef<RunningCount | null>(null);
  const [handoff] = useState(createTextHandoff);
  const shownDraft = useRef(draftId);
  const latest = useRef(props);
  const [outlineOpen, setOutlineOpen] = useState(false);

  useLayoutEffect(() => {
    latest.current = props;
  });
  const takeImages = useImageIntake(viewRef, latest, props.imageNames);

  const start = useCallback((): EditorMaking => {
    // A click (copy, publish, another draft), a save and the page going away read the model: the
    // last edit reaches it first.
    const handOver = () => void handoff.flush();
    // One target per onChange (one per draft), so that a burst of edits is handed over once.
    let target: { onChange: (text: string) => void; to: TextTarget } | null = null;
    const targetOf = (onChange: (text: string) => void): TextTarget => {
      if (target?.onChange !== onChange) {
        target = {
          onChange,
          to: (text, doc) => {
            if (viewRef.current?.state.doc === doc) {
              lastKnown.current = text;
              if (running.current?.doc === doc) knowCharacterCount(text, running.current.n);
            }
            onChange(text);
          },
        };
      }
      return target.to;
    };
    const setup = editorSetup({
      onUserChange: (doc, update) => {
        // Bound to the draft the edit was made in, even when it is handed over after a switch.
        const { onChange, onEdit } = latest.current;
        const waiting = handoff.changed(doc, targetOf(onChange), { before: update.startState.doc, changes: update.changes });
        onEdit?.(waiting ? handOver : null);
      },
      onDocChange: (doc, update) => {
        running.current = isUserEdit(update) ? carriedCount(running.current, lastKnown.current, doc, update) : null;
        lastKnown.current = null;
      },
      imageNames: () => latest.current.imageNames,
    });
    let cancelSettle = () => {};
    let stopImages = () => {};
    let publish = () => {};
    return {
      extensions: setup.extensions,
      make(state, value, draftId) {
        const view = new EditorView({ state });
        handoff.know(view.state.doc, value);
        setupRef.current = setup;
        publishEditorView(view);
        // The full Markdown mode loads once the first screen is out.
        cancelSettle = afterNextPaint(() => void settleLanguage(view, setup));
        lastKnown.current = value;
        shownDraft.current = draftId;
        stopImages = listenForImages(view, takeImages);
        publish = () => latest.current.sync.publish(editorScrollPosition(view));
        view.scrollDOM.addEventListener('scroll', publish, { passive: true });
        window.addEventListener('pointerdown', handOver, true);
        window.addEventListener('beforeunload', handOver, true);
        window.addEventListener('pagehide', handOver, true);
        // The first position is read with the editor's own first measurement, in the frame after the
        // mount: read now, it would lay the new screen out in the middle of its mount.
        view.requestMeasure({ read: () => editorScrollPosition(view), write: (p) => latest.current.sync.publish(p) });
        return view;
      },
      unmake(view) {
        cancelSettle();
        handoff.flush();
        window.removeEventListener('pointerdown', handOver, true);
        window.removeEventListener('beforeunload', handOver, true);
        window.removeEventListener('pagehide', handOver, true);
        stopImages();
        view.scrollDOM.removeEventListener('scroll', publish);
        publishEditorView(null);
        view.destroy();
        setupRef.current = null;
      },
    };
  }, [takeImages, handoff]);
  const { made, act } = useDeferredEditor(hostRef, viewRef, latest, start);

  // A text from the model (another draft, or the draft reloaded from disk) replaces the document in place.
  useLayoutEffect(() => {
    const view = viewRef.current;
    const setup = setupRef.current;
    if (!view || !setup) return;
    const newDraft = draftId !== shownDraft.current;
    // An edit not handed over yet is newer than any value the model gives: it goes to its draft
    // first, and the model's next value carries it.
    const hadPending = handoff.flush();
    shownDraft.current = draftId;
    if (!newDraft && hadPending) return;
    if (!newDraft && lastKnown.current === value) return;
    if (!newDraft && view.state.doc.toString() === value) {
      lastKnown.current = value;
      return;
    }
    replaceDocument(view, setup, value, newDraft);
    handoff.know(view.state.doc, value);
    lastKnown.current = value;
  }, [value, draftId, handoff, made]);

  const jumpNonce = jumpRequest?.nonce;
  const jumpLine = jumpRequest?.line;
  useEffect(() => {
    const view = viewRef.current;
    if (view && jumpLine !== undefined) jumpToLine(view, jumpLine);
  }, [jumpNonce, jumpLine, made]);

  const pickHeading = useCallback((line: number) => act((view) => jumpToLine(view, line)), [act]);

  return (
    <section
      ref={ref}
      className={collapsed ? 'split-pane surface editor-side collapsed' : 'split-pane surface editor-side'}
      style={collapsed ? undefined : { width: `${widthPct}%` }}
    >
      <EditorHead
        draftId={draftId}
        value={value}
        saving={saving}
        outlineOpen={outlineOpen}
        onToggleOutline={() => setOutlineOpen((open) => !open)}
      />
      {outlineOpen && <OutlineDrawer value={value} onPick={pickHeading} />}
      <EditorToolbar onCommand={act} />
      <div className="editor-host" ref={hostRef} />
    </section>
  );
}
