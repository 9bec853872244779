import { describe, expect, it } from 'vitest';
import type { AgentSession, RunRequest } from '..';
import { sendPrompt, type SendHost, type SendInput } from './send';

/** A host over a plain session list that records every step in order. */
function fakeHost(opts: { shown?: AgentSession | null; flush?: () => Promise<void>; run?: () => Promise<string> } = {}) {
  const log: string[] = [];
  const requests: RunRequest[] = [];
  let sessions: AgentSession[] = opts.shown ? [opts.shown] : [];
  let shownKey = opts.shown?.key ?? null;
  let n = 0;
  const host: SendHost = {
    onBeforeRun: async () => {
      log.push('flush');
      await (opts.flush ?? (async () => {}))();
    },
    runAgent: async (req) => {
      log.push('run');
      requests.push(req);
      return (opts.run ?? (async () => 'run-7'))();
    },
    intake: {
      begin: (key) => log.push(`begin ${key}`),
      attach: (id) => log.push(`attach ${id}`),
    },
    shownSession: () => sessions.find((s) => s.key === shownKey) ?? null,
    startSession: (s) => {
      log.push(`new ${s.key}`);
      sessions = [s, ...sessions];
      shownKey = s.key;
    },
    changeSession: (key, change) => {
      sessions = sessions.map((s) => (s.key === key ? change(s) : s));
    },
    clearDraft: () => log.push('clear'),
    setBusy: (b) => log.push(`busy ${b}`),
    nextSessionNumber: () => ++n,
    now: () => 1000,
  };
  return { host, log, requests, sessions: () => sessions };
}

const input = (over: Partial<SendInput> = {}): SendInput => ({
  draft: '  改一下标题 ',
  busy: false,
  dir: '/w',
  kind: 'claude',
  activeId: 'notes/a.md',
  model: '',
  effort: 'high',
  ...over,
});

describe('sending a prompt', () => {
  it('flushes, starts a session, shows the typed text, then runs with the context sentence', async () => {
    const f = fakeHost();
    expect(await sendPrompt(input(), f.host)).toBe(true);
    expect(f.log).toEqual(['flush', 'new s1-1000', 'clear', 'begin s1-1000', 'busy true', 'run', 'attach run-7']);
    expect(f.requests).toEqual([
      {
        dir: '/w',
        kind: 'claude',
        prompt: '（我正在编辑器里看着「notes/a.md」这篇。）\n\n改一下标题',
        resume: null,
        model: null,
        effort: 'high',
      },
    ]);
    const [s] = f.sessions();
    expect(s).toMatchObject({ key: 's1-1000', kind: 'claude', cliId: null, title: '改一下标题' });
    expect(s.lines).toEqual([{ role: 'you', text: '改一下标题' }]);
  });

  it('resumes the shown session by its tool conversation id; no draft means no prefix', async () => {
    const shown: AgentSession = { key: 'k', kind: 'codex', cliId: 'th-1', title: 't', updatedAt: 1, lines: [] };
    const f = fakeHost({ shown });
    await sendPrompt(input({ kind: 'codex', activeId: '', model: 'gpt-x' }), f.host);
    expect(f.requests[0]).toMatchObject({ prompt: '改一下标题', resume: 'th-1', model: 'gpt-x' });
    expect(f.log).not.toContain('new s1-1000');
  });

  it('sends nothing when blank, busy, or when flushing fails', async () => {
    for (const [over, flush] of [
      [{ draft: ' \n ' }, undefined],
      [{ busy: true }, undefined],
      [{}, () => Promise.reject(new Error('disk full'))],
    ] as const) {
      const f = fakeHost({ flush });
      expect(await sendPrompt(input(over), f.host)).toBe(false);
      expect(f.requests).toEqual([]);
      expect(f.sessions()).toEqual([]);
    }
  });

  it('turns a failed start into a bad note and leaves the working state', async () => {
    const f = fakeHost({ run: () => Promise.reject('spawn claude: No such file or directory') });
    await sendPrompt(input(), f.host);
    expect(f.log.slice(-2)).toEqual(['run', 'busy false']);
    const lines = f.sessions()[0].lines;
    expect(lines[1]).toEqual({ role: 'note', bad: true, text: expect.stringContaining('还没有找到 claude') });
  });
});
