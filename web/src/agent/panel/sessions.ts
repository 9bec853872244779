// The session list of a workspace: what is saved, what the history shows, new sessions and times.
import type { AgentKind, AgentSession } from '..';
import { PANEL_TEXTS } from './texts';

export const SAVE_DELAY_MS = 600;
export const SAVED_SESSIONS = 40;

/** Sessions with lines, newest first (a stable sort keeps equal times in order). */
export function historyOf(sessions: AgentSession[]): AgentSession[] {
  return sessions.filter((s) => s.lines.length > 0).sort((a, b) => b.updatedAt - a.updatedAt);
}

/** What is written for a workspace: the history cut to the 40 newest. */
export function sessionsToSave(sessions: AgentSession[]): AgentSession[] {
  return historyOf(sessions).slice(0, SAVED_SESSIONS);
}

export function newSession(n: number, kind: AgentKind, now: number): AgentSession {
  return { key: `s${n}-${now}`, kind, cliId: null, title: '', updatedAt: now, lines: [] };
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The history's time column, in local time. */
export function sessionTime(ms: number, now: number = Date.now()): string {
  const at = new Date(ms);
  const today = new Date(now);
  const clock = `${at.getHours()}:${String(at.getMinutes()).padStart(2, '0')}`;
  if (sameDay(at, today)) return clock;
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (sameDay(at, yesterday)) return `${PANEL_TEXTS.yesterday} ${clock}`;
  return `${at.getMonth() + 1}月${at.getDate()}日`;
}
