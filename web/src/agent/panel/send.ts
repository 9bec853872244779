// What sending a prompt does, step by step, against the panel's state and the native commands.
import { type AgentKind, type AgentSession, appendLines, explainRunError, type RunIntake, type RunRequest } from '..';
import { newSession } from './sessions';
import { contextPrefix } from './texts';

export interface SendInput {
  draft: string;
  busy: boolean;
  dir: string;
  kind: AgentKind;
  /** The draft open in the editor, or empty. */
  activeId: string;
  model: string;
  effort: string;
}

export interface SendHost {
  onBeforeRun(): Promise<void>;
  runAgent(request: RunRequest): Promise<string>;
  intake: Pick<RunIntake, 'begin' | 'attach'> & { abandon?(): void };
  /** The chosen tool's shown session, read when the session is needed. */
  shownSession(): AgentSession | null;
  /** Puts a new session first in the list and shows it for its tool. */
  startSession(session: AgentSession): void;
  changeSession(key: string, change: (session: AgentSession) => AgentSession): void;
  clearDraft(): void;
  setBusy(busy: boolean): void;
  /** The panel's counter of new sessions, from 1. */
  nextSessionNumber(): number;
  now(): number;
}

/** The prompt as sent: the typed text, after the context sentence when a draft is open. */
export function promptOf(text: string, activeId: string): string {
  return activeId ? contextPrefix(activeId) + text : text;
}

/** Resolves to whether a run was asked for. */
export async function sendPrompt(input: SendInput, host: SendHost): Promise<boolean> {
  const text = input.draft.trim();
  if (text === '' || input.busy) return false;
  try {
    await host.onBeforeRun();
  } catch {
    return false;
  }

  let session = host.shownSession();
  let resume: string | null = null;
  if (session) {
    resume = session.cliId;
  } else {
    session = newSession(host.nextSessionNumber(), input.kind, host.now());
    host.startSession(session);
  }
  const key = session.key;

  const at = host.now();
  host.changeSession(key, (s) => appendLines(s, [{ role: 'you', text }], at));
  host.clearDraft();
  host.intake.begin(key);
  host.setBusy(true);

  try {
    const runId = await host.runAgent({
      dir: input.dir,
      kind: input.kind,
      prompt: promptOf(text, input.activeId),
      resume,
      model: input.model || null,
      effort: input.effort || null,
    });
    host.intake.attach(runId);
  } catch (error) {
    host.intake.abandon?.();
    host.setBusy(false);
    const note = explainRunError(input.kind, error);
    const failedAt = host.now();
    host.changeSession(key, (s) => appendLines(s, [{ role: 'note', text: note, bad: true }], failedAt));
  }
  return true;
}
