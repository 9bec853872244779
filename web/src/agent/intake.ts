// The panel's handling of one run's events: which events count, and how they become lines
// of the session that started the run, with the streamed reply shown at most every 60 ms.
import { isAgentEvent, parseAgentEvent } from './event';
import { appendLines, setCliId, showReply } from './sessionLines';
import { stderrKey } from './textHelpers';
import type { AgentSession, PendingReply, StreamStep } from './types';

export const REPLY_FLUSH_MS = 60;

export interface IntakeHost {
  /**
   * Applies a change to the session with this key. `change` is pure, so it may be handed
   * to a state updater as it is.
   */
  changeSession(key: string, change: (session: AgentSession) => AgentSession): void;
  /** The turn is over: leave the working state. */
  turnDone(): void;
  /** The clock for `updatedAt`; Date.now unless given. */
  now?(): number;
}

export interface RunIntake {
  /** The current run, or null; events of any other run are ignored. */
  readonly runId: string | null;
  /** A prompt is being sent for this session: forget what the earlier run left behind. */
  begin(sessionKey: string): void;
  /** `agent_run` resolved with this id: its events are taken from now on. */
  attach(runId: string): void;
  /** One `agent:event` payload; `dir` is the workspace folder. Never throws on odd input. */
  take(dir: string, event: unknown): void;
  /** The panel goes away: cancel the flush timer. */
  dispose(): void;
}

export function createRunIntake(host: IntakeHost): RunIntake {
  const now = () => (host.now ? host.now() : Date.now());
  let runId: string | null = null;
  let sessionKey: string | null = null;
  let stderrSeen = new Set<string>();
  let pending: PendingReply | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let replyOpen = false;

  function cancelTimer() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function change(fn: (session: AgentSession, at: number) => AgentSession) {
    if (sessionKey === null) return;
    const at = now();
    host.changeSession(sessionKey, (s) => fn(s, at));
  }

  function queue(mode: PendingReply['mode'], text: string) {
    if (mode === 'set' || pending === null) pending = { mode, text };
    else pending = { mode: pending.mode, text: pending.text + text };
    if (timer === null) timer = setTimeout(flush, REPLY_FLUSH_MS);
  }

  function flush() {
    cancelTimer();
    const reply = pending;
    pending = null;
    if (reply === null) return;
    // Read outside the change, which must stay pure.
    const wasOpen = replyOpen;
    replyOpen = true;
    change((s, at) => showReply(s, wasOpen, reply, at));
  }

  function seal(text: string) {
    pending = { mode: 'set', text };
    flush();
    replyOpen = false;
  }

  function close() {
    flush();
    replyOpen = false;
  }

  function apply(step: StreamStep) {
    if (step.delta !== undefined) queue('append', step.delta);
    if (step.live !== undefined) queue('set', step.live);
    if (step.seal !== undefined) seal(step.seal);
    if (step.beats.length > 0) {
      close();
      const beats = step.beats;
      change((s, at) => appendLines(s, beats, at));
    }
    if (step.done) close();
    if (step.sessionId !== undefined) {
      const id = step.sessionId;
      change((s, at) => setCliId(s, id, at));
    }
  }

  return {
    get runId() {
      return runId;
    },
    begin(key) {
      cancelTimer();
      pending = null;
      replyOpen = false;
      stderrSeen = new Set();
      sessionKey = key;
      // Late events of the previous run (an exit that follows its result) must not land in,
      // or end, the turn that is starting.
      runId = null;
    },
    attach(id) {
      runId = id;
    },
    take(dir, event) {
      if (!isAgentEvent(event) || runId === null || event.runId !== runId) return;
      if (event.stream === 'stderr') {
        const key = stderrKey(event.line);
        if (stderrSeen.has(key)) return;
        stderrSeen.add(key);
      }
      const step = parseAgentEvent(dir, event);
      if (sessionKey !== null) apply(step);
      if (step.done) host.turnDone();
      if (event.stream === 'exit') runId = null;
    },
    dispose() {
      cancelTimer();
      pending = null;
    },
  };
}
