import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../shell', () => ({
  invokeCommand: vi.fn(),
  listenEvent: vi.fn(),
}));

import { invokeCommand, listenEvent } from '../shell';
import {
  listAgentModels,
  onAgentEvent,
  probeAgents,
  readAgentSessions,
  runAgent,
  stopAgent,
  writeAgentSessions,
} from './commands';

const invoke = vi.mocked(invokeCommand);
const listen = vi.mocked(listenEvent);

beforeEach(() => {
  invoke.mockReset();
  listen.mockReset();
});

describe('agent command wrappers', () => {
  it('pass the native names and arguments', async () => {
    invoke.mockResolvedValue(null);
    await probeAgents();
    await listAgentModels('codex');
    await writeAgentSessions('/w', []);
    await stopAgent('run-3');
    expect(invoke.mock.calls).toEqual([
      ['agent_probe', {}],
      ['agent_models', { kind: 'codex' }],
      ['agent_sessions_write', { dir: '/w', sessions: [] }],
      ['agent_stop', { runId: 'run-3' }],
    ]);
  });

  it.each([
    [
      { dir: '/w', kind: 'claude' as const, prompt: 'hi' },
      { resume: null, opts: { model: null, effort: null } },
    ],
    [
      { dir: '/w', kind: 'codex' as const, prompt: 'hi', resume: 't-1', model: 'gpt-5', effort: 'high' },
      { resume: 't-1', opts: { model: 'gpt-5', effort: 'high' } },
    ],
    [
      { dir: '/w', kind: 'claude' as const, prompt: 'hi', resume: null, model: '', effort: null },
      { resume: null, opts: { model: '', effort: null } },
    ],
  ])('runAgent sends missing members as null (%#)', async (request, rest) => {
    invoke.mockResolvedValue('run-1');
    await expect(runAgent(request)).resolves.toBe('run-1');
    expect(invoke).toHaveBeenCalledWith('agent_run', { dir: '/w', kind: request.kind, prompt: 'hi', ...rest });
  });

  it('runAgent rejects with the native text', async () => {
    invoke.mockRejectedValue('要说点什么它才知道改哪儿');
    await expect(runAgent({ dir: '/w', kind: 'claude', prompt: ' ' })).rejects.toBe('要说点什么它才知道改哪儿');
  });

  it.each([
    [[{ key: 's1-1' }], [{ key: 's1-1' }]],
    [null, []],
    [{ key: 's1-1' }, []],
    ['[]', []],
  ])('readAgentSessions(%j) reads only a list', async (stored, sessions) => {
    invoke.mockResolvedValue(stored);
    await expect(readAgentSessions('/w')).resolves.toEqual(sessions);
    expect(invoke).toHaveBeenCalledWith('agent_sessions_read', { dir: '/w' });
  });

  it('onAgentEvent listens to agent:event and resolves to the unsubscribe function', async () => {
    const unlisten = () => {};
    listen.mockResolvedValue(unlisten);
    const handler = vi.fn();
    await expect(onAgentEvent(handler)).resolves.toBe(unlisten);
    expect(listen).toHaveBeenCalledWith('agent:event', handler);
  });
});
