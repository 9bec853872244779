// The conversation shown: the probing line or the empty picture, the lines, and the working dots.
import { TerminalWindowIcon } from '@phosphor-icons/react';
import type { RefObject } from 'react';
import type { AgentSession } from '..';
import { AgentLog } from './AgentLog';
import { PANEL_TEXTS as tx } from './texts';

export interface ConversationLogProps {
  logRef: RefObject<HTMLDivElement | null>;
  shown: AgentSession | null;
  missing: boolean;
  probing: boolean;
  busy: boolean;
}

function Dots({ className }: { className: string }) {
  return (
    <span className={className} aria-hidden="true">
      <i />
      <i />
      <i />
    </span>
  );
}

export function ConversationLog({ logRef, shown, missing, probing, busy }: ConversationLogProps) {
  const empty = !shown || shown.lines.length === 0;
  return (
    <div className="agent-log" ref={logRef}>
      {empty &&
        !missing &&
        (probing ? (
          <div className="agent-probing">
            {tx.probing}
            <Dots className="agent-dots" />
          </div>
        ) : (
          <div className="agent-empty" aria-hidden="true">
            <TerminalWindowIcon size={56} weight="thin" />
          </div>
        ))}
      {shown && <AgentLog lines={shown.lines} />}
      {busy && (
        <div className="agent-working agent-dots" aria-hidden="true">
          <i />
          <i />
          <i />
        </div>
      )}
    </div>
  );
}
