// The lines of one conversation.
import type { AgentLine } from '..';
import { AgentMarkdown } from './AgentMarkdown';
import { ToolBeatRow } from './ToolBeatRow';

export function AgentLog({ lines }: { lines: AgentLine[] }) {
  return (
    <>
      {lines.map((line, i) => {
        switch (line.role) {
          case 'you':
            return (
              <div key={i} className="agent-you">
                {line.text}
              </div>
            );
          case 'agent':
            return <AgentMarkdown key={i} text={line.text} />;
          case 'tool':
            return <ToolBeatRow key={i} beat={line} />;
          default:
            return (
              <div key={i} className={line.bad ? 'agent-note bad' : 'agent-note'}>
                {line.text}
              </div>
            );
        }
      })}
    </>
  );
}
