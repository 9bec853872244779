import { describe, expect, it } from 'vitest';
import { appendLines, setCliId, showReply } from './sessionLines';
import type { AgentSession } from './types';

const fresh = (): AgentSession => ({ key: 's1-1', kind: 'claude', cliId: null, title: '', updatedAt: 0, lines: [] });

describe('session changes', () => {
  it('titles a session once, from its first prompt cut to 40 code units', () => {
    const prompt = '请帮我润色这篇文章'.repeat(6);
    let s = appendLines(fresh(), [{ role: 'note', text: 'n' }], 1);
    expect(s.title).toBe('');
    s = appendLines(s, [{ role: 'you', text: prompt }], 2);
    expect(s.title).toBe(prompt.slice(0, 40));
    s = appendLines(s, [{ role: 'you', text: 'second prompt' }], 3);
    expect(s.title).toBe(prompt.slice(0, 40));
    expect(s.updatedAt).toBe(3);
    expect(s.lines.map((l) => l.role)).toEqual(['note', 'you', 'you']);
  });

  it('does not cut a title inside a surrogate pair', () => {
    const s = appendLines(fresh(), [{ role: 'you', text: 'a'.repeat(39) + '😀 tail' }], 1);
    expect(s.title).toBe('a'.repeat(39));
  });

  it('grows or replaces only an open agent line', () => {
    const base = appendLines(fresh(), [{ role: 'agent', text: 'Hi' }], 1);
    expect(showReply(base, true, { mode: 'append', text: ' there' }, 2).lines).toEqual([{ role: 'agent', text: 'Hi there' }]);
    expect(showReply(base, true, { mode: 'set', text: 'New' }, 2).lines).toEqual([{ role: 'agent', text: 'New' }]);
    expect(showReply(base, false, { mode: 'append', text: 'Next' }, 2).lines).toHaveLength(2);
    const afterTool = appendLines(base, [{ role: 'tool', act: 'run', verb: 'Bash', text: 'ls' }], 2);
    expect(showReply(afterTool, true, { mode: 'append', text: 'x' }, 3).lines[2]).toEqual({ role: 'agent', text: 'x' });
    expect(base.lines).toEqual([{ role: 'agent', text: 'Hi' }]);
  });

  it('stores the conversation id', () => {
    expect(setCliId(fresh(), 'c-1', 9)).toMatchObject({ cliId: 'c-1', updatedAt: 9 });
  });
});
