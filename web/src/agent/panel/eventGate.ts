// The native side starts reading a run's output before `agent_run` has answered, so its first
// events (a tool that fails at once may send all of them, exit included) can arrive before the
// run id is known. They are held from the send until the id arrives, then handed over in order.
import type { RunIntake } from '..';

export interface EventGate {
  begin(sessionKey: string): void;
  attach(runId: string): void;
  /** The run did not start: drop what was held. */
  abandon(): void;
  take(dir: string, event: unknown): void;
}

export function createEventGate(intake: Pick<RunIntake, 'begin' | 'attach' | 'take'>): EventGate {
  let holding = false;
  let held: [string, unknown][] = [];
  return {
    begin(key) {
      intake.begin(key);
      holding = true;
      held = [];
    },
    attach(runId) {
      intake.attach(runId);
      holding = false;
      const events = held;
      held = [];
      for (const [dir, event] of events) intake.take(dir, event);
    },
    abandon() {
      holding = false;
      held = [];
    },
    take(dir, event) {
      if (holding) held.push([dir, event]);
      else intake.take(dir, event);
    },
  };
}
