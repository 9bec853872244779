// One run at a time: sending a prompt, taking the run's events into its session, stopping it,
// and stopping it when the panel goes away.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLatest } from '../../common';
import { type AgentKind, type AgentSession, createRunIntake, onAgentEvent, runAgent, type RunIntake, stopAgent } from '..';
import { createEventGate } from './eventGate';
import { sendPrompt } from './send';
import type { UpdateSessions } from './useSessionStore';

export type Shown = Record<AgentKind, string | null>;

export interface AgentRunInput {
  vaultDir: string;
  activeId: string;
  kind: AgentKind;
  model: string;
  effort: string;
  sessions: AgentSession[];
  current: Shown;
  updateSessions: UpdateSessions;
  setCurrent(change: (current: Shown) => Shown): void;
  onBeforeRun(): Promise<void>;
}

export interface AgentRunState {
  busy: boolean;
  /** Sends the composer's text; `clearDraft` empties the composer once the prompt is taken. */
  send(draft: string, clearDraft: () => void): void;
  stop(): void;
}

export function useAgentRun(input: AgentRunInput): AgentRunState {
  const { vaultDir, activeId, model, effort, updateSessions, setCurrent } = input;
  const [busy, setBusy] = useState(false);
  const sending = useRef(false);
  const counter = useRef(0);
  // What the asynchronous send reads when it needs it.
  const live = useLatest(input);

  const [intake] = useState<RunIntake>(() =>
    createRunIntake({
      changeSession: (key, change) => updateSessions((list) => list.map((s) => (s.key === key ? change(s) : s))),
      turnDone: () => setBusy(false),
    }),
  );
  const [gate] = useState(() => createEventGate(intake));

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let alive = true;
    onAgentEvent((event) => gate.take(vaultDir, event)).then(
      (stop) => {
        if (alive) unlisten = stop;
        else stop();
      },
      () => {},
    );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, [gate, vaultDir]);

  useEffect(
    () => () => {
      intake.dispose();
      if (intake.runId) stopAgent(intake.runId).catch(() => {});
    },
    [intake],
  );

  const send = useCallback(
    (draft: string, clearDraft: () => void) => {
      if (sending.current) return;
      sending.current = true;
      void sendPrompt(
        { draft, busy, dir: vaultDir, kind: live.current.kind, activeId, model, effort },
        {
          onBeforeRun: () => live.current.onBeforeRun(),
          runAgent,
          intake: gate,
          shownSession: () => {
            const { sessions, current, kind } = live.current;
            return sessions.find((s) => s.key === current[kind]) ?? null;
          },
          startSession: (session) => {
            updateSessions((list) => [session, ...list]);
            setCurrent((c) => ({ ...c, [session.kind]: session.key }));
          },
          changeSession: (key, change) => updateSessions((list) => list.map((s) => (s.key === key ? change(s) : s))),
          clearDraft,
          setBusy,
          nextSessionNumber: () => ++counter.current,
          now: Date.now,
        },
      ).finally(() => {
        sending.current = false;
      });
    },
    [live, busy, vaultDir, activeId, model, effort, gate, updateSessions, setCurrent],
  );

  const stop = useCallback(() => {
    if (intake.runId) stopAgent(intake.runId).catch(() => {});
  }, [intake]);

  return { busy, send, stop };
}
