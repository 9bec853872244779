// One tool action of the conversation: an icon for its kind, the verb and its target.
import {
  FileTextIcon,
  GlobeIcon,
  MagnifyingGlassIcon,
  PencilSimpleIcon,
  PlugsConnectedIcon,
  TerminalIcon,
  TreeStructureIcon,
  WrenchIcon,
  type Icon,
} from '@phosphor-icons/react';
import type { AgentLine, ToolAct } from '..';

const ACT_ICONS: Record<ToolAct, Icon> = {
  run: TerminalIcon,
  read: FileTextIcon,
  edit: PencilSimpleIcon,
  search: MagnifyingGlassIcon,
  web: GlobeIcon,
  mcp: PlugsConnectedIcon,
  task: TreeStructureIcon,
  other: WrenchIcon,
};

export function ToolBeatRow({ beat }: { beat: AgentLine }) {
  const Glyph = ACT_ICONS[beat.act ?? 'other'] ?? WrenchIcon;
  const verb = beat.verb ?? '';
  const className = ['agent-beat tool', beat.bad ? 'bad' : '', beat.running ? 'running' : ''].filter(Boolean).join(' ');
  return (
    <div className={className} title={`${verb} ${beat.text}`} aria-busy={beat.running ? true : undefined}>
      <Glyph size={13} className="agent-beat-icon" />
      <span className="agent-beat-verb">{verb}</span>
      <span className="agent-beat-target">{beat.text}</span>
    </div>
  );
}
