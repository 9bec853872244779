// Pure changes to one session record; each sets `updatedAt`.
import { cutUnits } from './textHelpers';
import type { AgentLine, AgentSession, PendingReply } from './types';

const TITLE_UNITS = 40;

/** The session's title: set once, by the first lines that hold a "you" line. */
function titleWith(session: AgentSession, added: AgentLine[]): string {
  if (session.title !== '' || session.lines.some((l) => l.role === 'you')) return session.title;
  const you = added.find((l) => l.role === 'you');
  return you ? cutUnits(you.text, TITLE_UNITS) : session.title;
}

/** Appends lines; the first lines that hold a "you" line also give the session its title. */
export function appendLines(session: AgentSession, lines: AgentLine[], now: number): AgentSession {
  return { ...session, title: titleWith(session, lines), updatedAt: now, lines: [...session.lines, ...lines] };
}

function lastIndexOfRef(lines: AgentLine[], ref: string): number {
  for (let i = lines.length - 1; i >= 0; i -= 1) if (lines[i].ref === ref) return i;
  return -1;
}

/**
 * Adds lines of a run: one whose `ref` names a line already there takes that line's place (a
 * started step finished, a retry note updated); any other is appended.
 */
export function upsertLines(session: AgentSession, lines: AgentLine[], now: number): AgentSession {
  const next = session.lines.slice();
  const added: AgentLine[] = [];
  for (const line of lines) {
    const at = line.ref === undefined ? -1 : lastIndexOfRef(next, line.ref);
    if (at >= 0) {
      next[at] = line;
    } else {
      next.push(line);
      added.push(line);
    }
  }
  return { ...session, title: titleWith(session, added), updatedAt: now, lines: next };
}

/** Marks the tool lines with these refs as failed; the session itself when none is there. */
export function markFailed(session: AgentSession, refs: string[], now: number): AgentSession {
  const wanted = new Set(refs);
  if (!session.lines.some((l) => l.ref !== undefined && wanted.has(l.ref))) return session;
  const lines = session.lines.map((l) => (l.ref !== undefined && wanted.has(l.ref) ? { ...l, bad: true } : l));
  return { ...session, updatedAt: now, lines };
}

/** The run is over: nothing is running any more and no line waits to be found. */
export function settleLines(session: AgentSession, now: number): AgentSession {
  if (!session.lines.some((l) => l.ref !== undefined || l.running)) return session;
  const lines = session.lines.map((l) => {
    if (l.ref === undefined && !l.running) return l;
    const settled = { ...l };
    delete settled.ref;
    delete settled.running;
    return settled;
  });
  return { ...session, updatedAt: now, lines };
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
