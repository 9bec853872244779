// The Workspace's top bar: brand, the open draft, the view switch and the screen's actions. The
// whole bar is a drag region of the window; its controls are not.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import {
  ArrowCircleUpIcon,
  BookOpenTextIcon,
  ClipboardTextIcon,
  GearSixIcon,
  ImageSquareIcon,
  PaperPlaneTiltIcon,
  SparkleIcon,
  StackIcon,
  TextAaIcon,
} from '@phosphor-icons/react';
import { viewModes, type ViewMode } from './viewModes';
import { toolbarTexts as tx } from './workspaceTexts';

export interface ToolbarProps {
  viewMode: ViewMode;
  onViewMode(mode: ViewMode): void;
  status: string;
  /** The active draft's name; empty with no draft. */
  docName: string;
  saving: boolean;
  onCopy?(): void;
  copying: boolean;
  onExportImage?(): void;
  exporting: boolean;
  onPublish?(): void;
  onOpenDraftBox?(): void;
  onOpenSettings?(): void;
  onOpenMarkdownGuide?(): void;
  hasUpdate: boolean;
  onOpenUpdate?(): void;
  agentOpen: boolean;
  onToggleAgent?(): void;
  /** Renders the typesetting popover, given the action that closes it. */
  typeset?(close: () => void): ReactNode;
}

const ICON = { size: 15, weight: 'bold' } as const;

export function Toolbar(props: ToolbarProps) {
  const { viewMode, onViewMode, status, docName, saving, copying, exporting, hasUpdate, agentOpen, typeset } = props;
  const [typesetOpen, setTypesetOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!typesetOpen) return;
    const onPointer = (e: MouseEvent) => {
      if (menuRef.current && !menuRef.current.contains(e.target as Node)) setTypesetOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setTypesetOpen(false);
    };
    document.addEventListener('click', onPointer);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('click', onPointer);
      document.removeEventListener('keydown', onKey);
    };
  }, [typesetOpen]);

  const modeIndex = Math.max(
    0,
    viewModes.findIndex((m) => m.id === viewMode),
  );
  const segStyle = { '--seg-n': viewModes.length, '--seg-i': modeIndex } as CSSProperties;

  return (
    <header className="toolbar" data-drag-region="deep">
      <div className="brand">
        <span className="brand-mark" aria-hidden="true">
          <img src="./favicon.svg" alt="" />
        </span>
        <span className="brand-name">{tx.brand}</span>
      </div>
      {docName !== '' && (
        <>
          <span className="tb-sep" aria-hidden="true" />
          <div className="tb-doc">
            <span className={saving ? 'tb-dot saving' : 'tb-dot'} />
            <span className="tb-doc-name" title={saving ? tx.docSaving : tx.docSaved}>
              {docName}
            </span>
          </div>
        </>
      )}
      <div className="toolbar-right">
        {hasUpdate && (
          <button type="button" className="btn update-pill" title={tx.updateTitle} onClick={props.onOpenUpdate}>
            <ArrowCircleUpIcon {...ICON} />
            {tx.update}
          </button>
        )}
        <div className="segmented" role="tablist" aria-label={tx.viewModes} style={segStyle}>
          {viewModes.map((m) => (
            <button
              key={m.id}
              type="button"
              role="tab"
              className={m.id === viewMode ? 'seg-btn active' : 'seg-btn'}
              aria-selected={m.id === viewMode}
              onClick={() => onViewMode(m.id)}
            >
              {m.label}
            </button>
          ))}
        </div>
        <div className="menu-wrap" ref={menuRef}>
          <button
            type="button"
            className={typesetOpen ? 'btn active' : 'btn'}
            title={tx.typesetTitle}
            aria-haspopup="dialog"
            aria-expanded={typesetOpen}
            onClick={typeset ? () => setTypesetOpen((open) => !open) : undefined}
          >
            <TextAaIcon {...ICON} />
            {tx.typeset}
          </button>
          {typesetOpen && typeset?.(() => setTypesetOpen(false))}
        </div>
        <button
          type="button"
          className="btn icon"
          title={tx.settingsTitle}
          aria-label={tx.settings}
          onClick={props.onOpenSettings}
        >
          <GearSixIcon {...ICON} />
        </button>
        <button type="button" className="btn" title={tx.guideTitle} onClick={props.onOpenMarkdownGuide}>
          <BookOpenTextIcon {...ICON} />
          {tx.guide}
        </button>
        <button
          type="button"
          className={agentOpen ? 'btn active' : 'btn'}
          title={tx.agentTitle}
          aria-pressed={agentOpen}
          onClick={props.onToggleAgent}
        >
          <SparkleIcon {...ICON} />
          {tx.agent}
        </button>
        <button type="button" className="btn" title={tx.longImageTitle} disabled={exporting} onClick={props.onExportImage}>
          <ImageSquareIcon {...ICON} />
          {exporting ? tx.longImageBusy : tx.longImage}
        </button>
        <button type="button" className="btn" title={tx.copyTitle()} disabled={copying} onClick={props.onCopy}>
          <ClipboardTextIcon {...ICON} />
          {copying ? tx.copyBusy : tx.copy}
        </button>
        <button
          type="button"
          className="btn icon"
          title={tx.draftBoxTitle}
          aria-label={tx.draftBox}
          onClick={props.onOpenDraftBox}
        >
          <StackIcon {...ICON} />
        </button>
        <button type="button" className="btn primary" title={tx.publishTitle} onClick={props.onPublish}>
          <PaperPlaneTiltIcon {...ICON} />
          {tx.publish}
        </button>
      </div>
      {/* In the body, so that it stands above every layer, dialogs included, and is no drag region. */}
      {status !== '' && createPortal(<span className="status show">{status}</span>, document.body)}
    </header>
  );
}
