// The workspace's past conversations, newest first.
import { TrashIcon } from '@phosphor-icons/react';
import type { AgentKind, AgentSession } from '..';
import { historyOf, sessionTime } from './sessions';
import { KIND_NAMES, PANEL_TEXTS as tx } from './texts';

export interface HistoryListProps {
  sessions: AgentSession[];
  current: Record<AgentKind, string | null>;
  kind: AgentKind;
  onOpen(session: AgentSession): void;
  onDelete(key: string): void;
}

export function HistoryList({ sessions, current, kind, onOpen, onDelete }: HistoryListProps) {
  const rows = historyOf(sessions);
  const now = Date.now();
  return (
    <div className="agent-history">
      {rows.length === 0 && <div className="agent-history-empty">{tx.historyEmpty}</div>}
      {rows.map((s) => (
        <div
          key={s.key}
          className={current[s.kind] === s.key ? 'agent-history-row active' : 'agent-history-row'}
          role="button"
          tabIndex={0}
          onClick={() => onOpen(s)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') onOpen(s);
          }}
        >
          <span className={`agent-badge ${s.kind}`}>{KIND_NAMES[s.kind]}</span>
          <span className="agent-history-title">{s.title || tx.untitled}</span>
          <span className="agent-history-time">{sessionTime(s.updatedAt, now)}</span>
          <button
            type="button"
            className="ghost-btn agent-history-delete"
            title={tx.deleteRow}
            aria-label={tx.deleteRow}
            onClick={(e) => {
              e.stopPropagation();
              onDelete(s.key);
            }}
          >
            <TrashIcon size={13} />
          </button>
        </div>
      ))}
      <p className="agent-history-note">
        {tx.historyNoteBefore}
        <code>{kind}</code>
        {tx.historyNoteAfter}
      </p>
    </div>
  );
}
