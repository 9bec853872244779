import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRunIntake, REPLY_FLUSH_MS, type RunIntake } from './intake';
import type { AgentKind, AgentLine, AgentSession } from './types';

const DIR = '/home/u/notes';

function session(key: string, kind: AgentKind = 'claude'): AgentSession {
  return { key, kind, cliId: null, title: '', updatedAt: 0, lines: [] };
}

/** A panel stand-in: a session list, a count of updates and of finished turns. */
function harness(kind: AgentKind = 'claude') {
  const state = { sessions: [session('s1', kind), session('s2', kind)], updates: 0, done: 0, clock: 1000 };
  const intake = createRunIntake({
    changeSession(key, change) {
      state.updates += 1;
      state.sessions = state.sessions.map((s) => {
        if (s.key !== key) return s;
        // A state updater may run twice; the change must give the same result both times.
        const once = change(s);
        expect(change(s)).toEqual(once);
        return once;
      });
    },
    turnDone() {
      state.done += 1;
    },
    now: () => state.clock,
  });
  const lines = (key = 's1'): AgentLine[] => state.sessions.find((s) => s.key === key)!.lines;
  const get = (key = 's1') => state.sessions.find((s) => s.key === key)!;
  return { state, intake, lines, get };
}

const out = (intake: RunIntake, line: string, runId = 'run-1', kind = 'claude') =>
  intake.take(DIR, { runId, kind, stream: 'stdout', line });
const err = (intake: RunIntake, line: string, runId = 'run-1', kind = 'claude') =>
  intake.take(DIR, { runId, kind, stream: 'stderr', line });
const exit = (intake: RunIntake, line: string, runId = 'run-1', kind = 'claude') =>
  intake.take(DIR, { runId, kind, stream: 'exit', line });

const delta = (text: string) =>
  JSON.stringify({ type: 'stream_event', event: { type: 'content_block_delta', delta: { type: 'text_delta', text } } });
const assistant = (...content: object[]) => JSON.stringify({ type: 'assistant', message: { content } });
const codexLive = (text: string) => JSON.stringify({ type: 'item.updated', item: { type: 'agent_message', text } });
const codexDone = (text: string) => JSON.stringify({ type: 'item.completed', item: { type: 'agent_message', text } });

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('claude run', () => {
  it('assembles deltas into one reply, seals it, and starts a new reply after', () => {
    const { state, intake, lines, get } = harness();
    intake.begin('s1');
    intake.attach('run-1');

    out(intake, '{"type":"system","subtype":"init","session_id":"c-7","model":"opus","apiKeySource":"none"}');
    expect(lines()).toEqual([{ role: 'note', text: 'working · 订阅登录 · opus' }]);
    expect(get().cliId).toBe('c-7');

    const before = state.updates;
    out(intake, delta('Hel'));
    vi.advanceTimersByTime(30);
    out(intake, delta('lo'));
    expect(state.updates).toBe(before);
    vi.advanceTimersByTime(REPLY_FLUSH_MS - 30);
    expect(state.updates).toBe(before + 1);
    expect(lines().slice(1)).toEqual([{ role: 'agent', text: 'Hello' }]);

    out(intake, delta(' wor'));
    out(intake, assistant({ type: 'text', text: 'Hello world.' }));
    // The seal shows at once, replacing what streamed.
    expect(lines().slice(1)).toEqual([{ role: 'agent', text: 'Hello world.' }]);

    out(intake, delta('Next'));
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    expect(lines().slice(1)).toEqual([
      { role: 'agent', text: 'Hello world.' },
      { role: 'agent', text: 'Next' },
    ]);

    out(intake, '{"type":"result","is_error":false,"result":"Next"}');
    expect(state.done).toBe(1);
    const count = lines().length;
    exit(intake, '0');
    expect(lines()).toHaveLength(count);
    expect(intake.runId).toBeNull();
  });

  it('places the reply before the tool line of the same message', () => {
    const { intake, lines } = harness();
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, delta('Let me'));
    out(
      intake,
      assistant({ type: 'tool_use', name: 'Read', input: { file_path: `${DIR}/a.md` } }, { type: 'text', text: 'Let me look.' }),
    );
    expect(lines()).toEqual([
      { role: 'agent', text: 'Let me look.' },
      { role: 'tool', act: 'read', verb: 'Read', text: 'a.md' },
    ]);
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    expect(lines()).toHaveLength(2);
  });

  it('shows streamed text at once when a tool line follows, and starts a new reply after it', () => {
    const { intake, lines } = harness();
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, delta('Checking'));
    out(intake, assistant({ type: 'tool_use', name: 'Bash', input: { command: `ls ${DIR}/img` } }));
    expect(lines()).toEqual([
      { role: 'agent', text: 'Checking' },
      { role: 'tool', act: 'run', verb: 'Bash', text: 'ls img' },
    ]);
    out(intake, delta('Found it'));
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    expect(lines()[2]).toEqual({ role: 'agent', text: 'Found it' });
  });

  it('ends the turn with the error note of a failed result', () => {
    const { state, intake, lines } = harness();
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, delta('Part'));
    out(intake, '{"type":"result","is_error":true,"result":"API Error: 500"}');
    expect(state.done).toBe(1);
    expect(lines()).toEqual([
      { role: 'agent', text: 'Part' },
      { role: 'note', text: 'API Error: 500', bad: true },
    ]);
  });

  it('sets updatedAt on every change', () => {
    const { state, intake, get } = harness();
    intake.begin('s1');
    intake.attach('run-1');
    state.clock = 5000;
    out(intake, delta('x'));
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    expect(get().updatedAt).toBe(5000);
    state.clock = 6000;
    out(intake, '{"type":"system","subtype":"init","session_id":"c-1"}');
    expect(get().updatedAt).toBe(6000);
    expect(get('s2').updatedAt).toBe(0);
  });
});

describe('codex run', () => {
  it('shows only the latest live text, then seals it', () => {
    const { state, intake, lines, get } = harness('codex');
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, '{"type":"thread.started","thread_id":"t-5"}', 'run-1', 'codex');
    expect(get().cliId).toBe('t-5');
    const before = state.updates;
    out(intake, codexLive('Draft one'), 'run-1', 'codex');
    out(intake, codexLive('Draft two'), 'run-1', 'codex');
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    expect(state.updates).toBe(before + 1);
    expect(lines().slice(1)).toEqual([{ role: 'agent', text: 'Draft two' }]);
    out(intake, codexDone('Final.'), 'run-1', 'codex');
    expect(lines().slice(1)).toEqual([{ role: 'agent', text: 'Final.' }]);
    out(intake, '{"type":"turn.completed"}', 'run-1', 'codex');
    expect(state.done).toBe(1);
  });

  it('reads the older form through to its end', () => {
    const { state, intake, lines } = harness('codex');
    intake.begin('s1');
    intake.attach('run-1');
    for (const line of [
      '{"model":"gpt-5","provider":"openai"}',
      '{"prompt":"fix it"}',
      `{"id":"0","msg":{"type":"exec_command_begin","command":["cat","${DIR}/a.md"]}}`,
      `{"id":"0","msg":{"type":"patch_apply_begin","changes":{"${DIR}/a.md":{}}}}`,
      '{"id":"0","msg":{"type":"agent_message","message":"Fixed."}}',
      '{"id":"0","msg":{"type":"task_complete"}}',
    ]) {
      out(intake, line, 'run-1', 'codex');
    }
    exit(intake, '0', 'run-1', 'codex');
    expect(lines()).toEqual([
      { role: 'note', text: 'working · gpt-5 · openai' },
      { role: 'tool', act: 'run', verb: 'shell', text: 'cat a.md' },
      { role: 'tool', act: 'edit', verb: 'edit', text: 'a.md' },
      { role: 'agent', text: 'Fixed.' },
    ]);
    expect(state.done).toBe(2);
  });
});

describe('coalescing', () => {
  it('shows a fast stream at most once per 60 ms and loses no text', () => {
    const { state, intake, lines } = harness();
    intake.begin('s1');
    intake.attach('run-1');
    const start = state.updates;
    let expected = '';
    for (let i = 0; i < 30; i++) {
      out(intake, delta(`${i},`));
      expected += `${i},`;
      vi.advanceTimersByTime(10);
    }
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    // 360 ms of stream: one update per full 60 ms window, never one per delta.
    expect(state.updates - start).toBe(5);
    expect(lines()).toEqual([{ role: 'agent', text: expected }]);
  });

  it('keeps one timer however many deltas arrive', () => {
    const { intake } = harness();
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, delta('a'));
    out(intake, delta('b'));
    out(intake, delta('c'));
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a set after appends replaces them; appends after a set add to it', () => {
    const { intake, lines } = harness('codex');
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, codexLive('one'), 'run-1', 'codex');
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    out(intake, codexLive('two'), 'run-1', 'codex');
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    expect(lines()).toEqual([{ role: 'agent', text: 'two' }]);
  });

  it('dispose cancels the pending update', () => {
    const { state, intake } = harness();
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, delta('late'));
    const before = state.updates;
    intake.dispose();
    vi.advanceTimersByTime(REPLY_FLUSH_MS * 2);
    expect(state.updates).toBe(before);
  });
});

describe('which events count', () => {
  it('ignores events before the run id is known, of other runs, and malformed payloads', () => {
    const { state, intake, lines } = harness();
    intake.begin('s1');
    out(intake, '{"type":"system","subtype":"init"}');
    intake.attach('run-2');
    out(intake, '{"type":"system","subtype":"init"}', 'run-1');
    for (const bad of [null, 'x', { runId: 'run-2', stream: 'stdout', line: 5, kind: 'claude' }, { runId: 'run-2' }]) {
      intake.take(DIR, bad);
    }
    out(intake, 'not json', 'run-2');
    out(intake, '{"type":"brand_new_event"}', 'run-2');
    expect(lines()).toEqual([]);
    expect(state.done).toBe(0);
    out(intake, '{"type":"system","subtype":"init"}', 'run-2');
    expect(lines()).toEqual([{ role: 'note', text: 'working' }]);
  });

  it('shows a standard-error line once per distinct key, ignores it after the exit, and again in the next run', () => {
    const { intake, lines } = harness('codex');
    const warning = (path: string, n: number) => `2025-05-01T08:00:00.5Z ERROR codex_core::rollout: cannot read ${path}:${n}`;
    intake.begin('s1');
    intake.attach('run-1');
    err(intake, warning('/home/u/a.md', 3), 'run-1', 'codex');
    err(intake, warning('/tmp/other.md', 41), 'run-1', 'codex');
    err(intake, '2025-05-01T08:00:00Z INFO codex_exec:', 'run-1', 'codex');
    err(intake, 'Reading additional input from stdin...', 'run-1', 'codex');
    exit(intake, '1', 'run-1', 'codex');
    err(intake, 'late warning', 'run-1', 'codex');
    expect(lines()).toEqual([
      { role: 'note', text: 'cannot read /home/u/a.md:3', bad: true },
      { role: 'note', text: '进程退出（1）', bad: true },
    ]);

    intake.begin('s1');
    intake.attach('run-2');
    err(intake, warning('/x/y.md', 9), 'run-2', 'codex');
    expect(lines().slice(2)).toEqual([{ role: 'note', text: 'cannot read /x/y.md:9', bad: true }]);
  });

  it('closes a stopped run with a plain note and forgets its id', () => {
    const { state, intake, lines } = harness();
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, delta('Half'));
    exit(intake, 'stopped');
    expect(lines()).toEqual([
      { role: 'agent', text: 'Half' },
      { role: 'note', text: '已停下' },
    ]);
    expect(state.done).toBe(1);
    expect(intake.runId).toBeNull();
    out(intake, delta('ghost'));
    vi.advanceTimersByTime(REPLY_FLUSH_MS);
    expect(lines()).toHaveLength(2);
  });

  it('keeps a previous run’s late exit out of the next turn', () => {
    const { state, intake, lines } = harness();
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, '{"type":"result","is_error":false}');
    expect(state.done).toBe(1);
    // The next prompt is sent before run-1's process has reported its exit.
    intake.begin('s2');
    exit(intake, '1', 'run-1');
    intake.attach('run-2');
    exit(intake, '1', 'run-1');
    expect(state.done).toBe(1);
    expect(lines('s2')).toEqual([]);
    expect(lines('s1')).toEqual([]);
  });

  it('writes into the session that started the run, whichever is shown', () => {
    const { intake, lines } = harness();
    intake.begin('s2');
    intake.attach('run-1');
    out(intake, assistant({ type: 'text', text: 'For s2' }));
    expect(lines('s2')).toEqual([{ role: 'agent', text: 'For s2' }]);
    expect(lines('s1')).toEqual([]);
  });
});

describe('lines a later event of the run finds', () => {
  const started = (id: string, command: string) =>
    JSON.stringify({
      type: 'item.started',
      item: { id, type: 'command_execution', command, exit_code: null, status: 'in_progress' },
    });
  const completed = (id: string, command: string, exit_code: number) =>
    JSON.stringify({ type: 'item.completed', item: { id, type: 'command_execution', command, exit_code, status: 'completed' } });

  it('finishes a running command in its place, and the exit settles what is left running', () => {
    const { intake, lines } = harness('codex');
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, started('item_1', 'ls'), 'run-1', 'codex');
    out(intake, started('item_2', 'sleep 60'), 'run-1', 'codex');
    out(intake, completed('item_1', 'ls', 2), 'run-1', 'codex');
    expect(lines().map((l) => [l.text, !!l.running, !!l.bad])).toEqual([
      ['ls（退出 2）', false, true],
      ['sleep 60', true, false],
    ]);
    exit(intake, 'stopped', 'run-1', 'codex');
    expect(lines()).toEqual([
      { role: 'tool', act: 'run', verb: 'shell', text: 'ls（退出 2）', bad: true },
      { role: 'tool', act: 'run', verb: 'shell', text: 'sleep 60' },
      { role: 'note', text: '已停下' },
    ]);
  });

  it('never reaches a line of an earlier run, though the tool reuses its ids', () => {
    const { intake, lines } = harness('codex');
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, started('item_1', 'ls'), 'run-1', 'codex');
    // No exit: the app went away mid-run and the line kept its ref.
    intake.begin('s1');
    intake.attach('run-2');
    out(intake, completed('item_1', 'cat a.md', 0), 'run-2', 'codex');
    expect(lines().map((l) => l.text)).toEqual(['ls', 'cat a.md']);
  });

  it('marks a claude tool line failed by its id, in this run only', () => {
    const { intake, lines } = harness();
    const edit = (id: string) => assistant({ type: 'tool_use', id, name: 'Edit', input: { file_path: `${DIR}/a.md` } });
    const failed = (id: string) =>
      JSON.stringify({ type: 'user', message: { content: [{ type: 'tool_result', tool_use_id: id, is_error: true }] } });
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, edit('t1'));
    out(intake, edit('t2'));
    out(intake, failed('t2'));
    out(intake, failed('t9'));
    expect(lines().map((l) => !!l.bad)).toEqual([false, true]);
  });

  it('shows a failure once, however many lines carry its text, and again in the next run', () => {
    const { intake, lines } = harness('codex');
    const body = JSON.stringify({ error: { message: 'Quota exceeded' } });
    for (const run of ['run-1', 'run-2']) {
      intake.begin('s1');
      intake.attach(run);
      out(intake, JSON.stringify({ type: 'error', message: body }), run, 'codex');
      out(intake, JSON.stringify({ type: 'turn.failed', error: { message: body } }), run, 'codex');
    }
    expect(lines()).toEqual([
      { role: 'note', text: 'Quota exceeded', bad: true },
      { role: 'note', text: 'Quota exceeded', bad: true },
    ]);
  });

  it('updates one retry note in place, and a new run starts its own', () => {
    const { intake, lines } = harness();
    const retry = (attempt: number) => JSON.stringify({ type: 'system', subtype: 'api_retry', attempt, max_retries: 10 });
    intake.begin('s1');
    intake.attach('run-1');
    out(intake, retry(1));
    out(intake, retry(2));
    out(intake, retry(3));
    expect(lines()).toEqual([{ role: 'note', text: '重试中 3/10', ref: expect.any(String) }]);
    exit(intake, '1');
    intake.begin('s1');
    intake.attach('run-2');
    out(intake, retry(1), 'run-2');
    expect(lines().map((l) => l.text)).toEqual(['重试中 3/10', '进程退出（1）', '重试中 1/10']);
  });
});
