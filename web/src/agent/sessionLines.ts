// Pure changes to one session record; each sets `updatedAt`.
import { cutUnits } from './textHelpers';
import type { AgentLine, AgentSession, PendingReply } from './types';

const TITLE_UNITS = 40;

/** Appends lines; the first lines that hold a "you" line also give the session its title. */
export function appendLines(session: AgentSession, lines: AgentLine[], now: number): AgentSession {
  let title = session.title;
  if (title === '' && !session.lines.some((l) => l.role === 'you')) {
    const you = lines.find((l) => l.role === 'you');
    if (you) title = cutUnits(you.text, TITLE_UNITS);
  }
  return { ...session, title, updatedAt: now, lines: [...session.lines, ...lines] };
}

export function setCliId(session: AgentSession, cliId: string, now: number): AgentSession {
  return { ...session, cliId, updatedAt: now };
}

/**
 * Shows reply text: grows or replaces the last agent line while a reply is open,
 * else starts a new agent line.
 */
export function showReply(session: AgentSession, replyOpen: boolean, reply: PendingReply, now: number): AgentSession {
  const last = session.lines[session.lines.length - 1];
  if (replyOpen && last !== undefined && last.role === 'agent') {
    const text = reply.mode === 'append' ? last.text + reply.text : reply.text;
    return { ...session, updatedAt: now, lines: [...session.lines.slice(0, -1), { ...last, text }] };
  }
  return appendLines(session, [{ role: 'agent', text: reply.text }], now);
}
