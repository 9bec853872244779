// The panel's head: its title, the tool tabs and the history, new-conversation and close buttons.
import { ClockCounterClockwiseIcon, NotePencilIcon, SparkleIcon, XIcon } from '@phosphor-icons/react';
import type { CSSProperties } from 'react';
import { AGENT_KINDS, type AgentKind } from '..';
import { KIND_NAMES, PANEL_TEXTS as tx } from './texts';

export interface PanelHeadProps {
  kind: AgentKind;
  busy: boolean;
  historyOpen: boolean;
  onPickKind(kind: AgentKind): void;
  onToggleHistory(): void;
  onNewChat(): void;
  onClose(): void;
}

export function PanelHead({ kind, busy, historyOpen, onPickKind, onToggleHistory, onNewChat, onClose }: PanelHeadProps) {
  return (
    <div className="pane-head">
      <span className="pane-title">
        <SparkleIcon size={13} weight="fill" />
        {tx.title}
      </span>
      <div
        className="segmented agent-kinds"
        role="tablist"
        aria-label={tx.kindsLabel}
        style={{ '--seg-n': AGENT_KINDS.length, '--seg-i': AGENT_KINDS.indexOf(kind) } as CSSProperties}
      >
        {AGENT_KINDS.map((k) => (
          <button
            key={k}
            type="button"
            role="tab"
            aria-selected={k === kind}
            className={k === kind ? 'seg-btn active' : 'seg-btn'}
            disabled={busy}
            onClick={() => onPickKind(k)}
          >
            {KIND_NAMES[k]}
          </button>
        ))}
      </div>
      <div className="pane-head-right">
        <button
          type="button"
          className={historyOpen ? 'ghost-btn on' : 'ghost-btn'}
          title={tx.historyTitle}
          aria-pressed={historyOpen}
          onClick={onToggleHistory}
        >
          <ClockCounterClockwiseIcon size={15} />
        </button>
        <button type="button" className="ghost-btn" title={tx.newChat} disabled={busy} onClick={onNewChat}>
          <NotePencilIcon size={15} />
        </button>
        <button type="button" className="ghost-btn" title={tx.collapse} onClick={onClose}>
          <XIcon size={15} />
        </button>
      </div>
    </div>
  );
}
