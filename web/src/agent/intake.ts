// The panel's handling of one run's events: which events count, and how they become lines
// of the session that started the run, with the streamed reply shown at most every 60 ms.
import { isAgentEvent, parseAgentEvent } from './event';
import { markFailed, setCliId, settleLines, showReply, upsertLines } from './sessionLines';
import { noteLine } from './steps';
import { TEXTS } from './texts';
import { stderrKey } from './textHelpers';
import type { AgentLine, AgentSession, PendingReply, RetryProgress, StreamStep } from './types';

export const REPLY_FLUSH_MS = 60;

// The one retry note of a run, updated in place as the tool tries again.
const RETRY_REF = 'retry';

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
  // Refs of lines are the tools' own ids, which repeat from turn to turn ("item_1"): each run
  // prefixes them with a token of its own, so an event never reaches a line of an earlier run.
  let runToken = '';
  let runCount = 0;
  let failuresShown = new Set<string>();
  let retries = 0;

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

  const scoped = (ref: string) => `${runToken}/${ref}`;

  function retryLine(retry: RetryProgress): AgentLine {
    retries += 1;
    const { attempt, max } = retry;
    const text =
      attempt !== undefined && max !== undefined ? TEXTS.retrying(attempt, max) : TEXTS.retryingCount(attempt ?? retries);
    return { ...noteLine(text), ref: RETRY_REF };
  }

  /** The beats as this run shows them: refs scoped, and a failure already shown not shown again. */
  function runBeats(step: StreamStep): AgentLine[] {
    const beats: AgentLine[] = [];
    for (const beat of step.retry ? [...step.beats, retryLine(step.retry)] : step.beats) {
      if (beat.role === 'note' && beat.bad) {
        if (failuresShown.has(beat.text)) continue;
        failuresShown.add(beat.text);
      }
      beats.push(beat.ref === undefined ? beat : { ...beat, ref: scoped(beat.ref) });
    }
    return beats;
  }

  function apply(step: StreamStep) {
    if (step.delta !== undefined) queue('append', step.delta);
    if (step.live !== undefined) queue('set', step.live);
    if (step.seal !== undefined) seal(step.seal);
    const beats = runBeats(step);
    if (beats.length > 0) {
      close();
      change((s, at) => upsertLines(s, beats, at));
    }
    if (step.failed !== undefined && step.failed.length > 0) {
      const refs = step.failed.map(scoped);
      change((s, at) => markFailed(s, refs, at));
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
      failuresShown = new Set();
      retries = 0;
      runCount += 1;
      runToken = `r${runCount}-${now()}`;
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
      if (event.stream === 'exit') {
        runId = null;
        change((s, at) => settleLines(s, at));
      }
    },
    dispose() {
      cancelTimer();
      pending = null;
    },
  };
}
