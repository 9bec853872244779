// Thin wrappers of the native agent commands and the `agent:event` subscription.
import { invokeCommand, listenEvent } from '../shell';
import type { AgentEvent, AgentKind, AgentModels, AgentProbe, AgentSession, RunRequest } from './types';

export const AGENT_EVENT = 'agent:event';

export function probeAgents(): Promise<AgentProbe[]> {
  return invokeCommand<AgentProbe[]>('agent_probe', {});
}

export function listAgentModels(kind: AgentKind): Promise<AgentModels> {
  return invokeCommand<AgentModels>('agent_models', { kind });
}

/** The sessions stored for a workspace; anything but a list reads as none. */
export function readAgentSessions(dir: string): Promise<AgentSession[]> {
  return invokeCommand<unknown>('agent_sessions_read', { dir }).then((value) =>
    Array.isArray(value) ? (value as AgentSession[]) : [],
  );
}

export function writeAgentSessions(dir: string, sessions: AgentSession[]): Promise<void> {
  return invokeCommand('agent_sessions_write', { dir, sessions }).then(() => undefined);
}

/** Starts a run; resolves to its run id. */
export function runAgent({ dir, kind, prompt, resume, model, effort }: RunRequest): Promise<string> {
  return invokeCommand<string>('agent_run', {
    dir,
    kind,
    prompt,
    resume: resume ?? null,
    opts: { model: model ?? null, effort: effort ?? null },
  });
}

export function stopAgent(runId: string): Promise<void> {
  return invokeCommand('agent_stop', { runId }).then(() => undefined);
}

/** Resolves to the unsubscribe function. */
export function onAgentEvent(handler: (event: AgentEvent) => void): Promise<() => void> {
  return listenEvent<AgentEvent>(AGENT_EVENT, handler);
}
