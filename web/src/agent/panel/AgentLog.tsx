// The lines of one conversation. Each line is memoised: while a reply streams only its own line
// changes, and the rest of a long conversation is not rendered again.
import { memo } from 'react';
import type { AgentLine } from '..';
import { AgentMarkdown } from './AgentMarkdown';
import { ToolBeatRow } from './ToolBeatRow';

const LineRow = memo(function LineRow({ line }: { line: AgentLine }) {
  switch (line.role) {
    case 'you':
      return <div className="agent-you">{line.text}</div>;
    case 'agent':
      return <AgentMarkdown text={line.text} />;
    case 'tool':
      return <ToolBeatRow beat={line} />;
    default:
      return <div className={line.bad ? 'agent-note bad' : 'agent-note'}>{line.text}</div>;
  }
});

export function AgentLog({ lines }: { lines: AgentLine[] }) {
  return (
    <>
      {lines.map((line, i) => (
        <LineRow key={i} line={line} />
      ))}
    </>
  );
}
