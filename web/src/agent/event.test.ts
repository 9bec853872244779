import { describe, expect, it } from 'vitest';
import { isAgentEvent, parseAgentEvent } from './event';
import type { AgentEvent, StreamStep } from './types';

const DIR = '/home/u/notes';
const ev = (stream: AgentEvent['stream'], line: string, kind = 'claude'): AgentEvent => ({ runId: 'run-1', kind, stream, line });

describe('parseAgentEvent', () => {
  it.each<[string, AgentEvent, StreamStep]>([
    ['exit 0', ev('exit', '0'), { beats: [], done: true }],
    ['stopped', ev('exit', 'stopped'), { beats: [{ role: 'note', text: '已停下' }], done: true }],
    ['exit 1', ev('exit', '1'), { beats: [{ role: 'note', text: '进程退出（1）', bad: true }], done: true }],
    [
      'exit with a wait error',
      ev('exit', 'No child processes (os error 10)'),
      {
        beats: [{ role: 'note', text: '进程退出（No child processes (os error 10)）', bad: true }],
        done: true,
      },
    ],
    [
      'stderr warning',
      ev('stderr', '2025-01-02T03:04:05.6Z WARN codex_core::config: unknown key  x'),
      { beats: [{ role: 'note', text: 'unknown key x' }] },
    ],
    [
      'stderr error',
      ev('stderr', '2025-01-02T03:04:05.6Z ERROR codex_core::client: stream  failed'),
      { beats: [{ role: 'note', text: 'stream failed', bad: true }] },
    ],
    ['stderr without a level', ev('stderr', 'boom'), { beats: [{ role: 'note', text: 'boom', bad: true }] }],
    [
      'claude diagnostic on stderr',
      ev('stderr', '[claude-code:unrecognized_model] {"model":"my-model","query_source":"sdk"}'),
      { beats: [{ role: 'note', text: '[claude-code:unrecognized_model] {"model":"my-model","query_source":"sdk"}' }] },
    ],
    ['stderr log prefix only', ev('stderr', '2025-01-02T03:04:05Z INFO codex_exec:'), { beats: [] }],
    ['stderr stdin chatter', ev('stderr', 'Reading additional input from stdin...', 'codex'), { beats: [] }],
    ['unknown stream', { ...ev('stdout', '{}'), stream: 'other' as AgentEvent['stream'] }, { beats: [] }],
  ])('%s', (_name, event, step) => {
    expect(parseAgentEvent(DIR, event)).toEqual(step);
  });

  it('clips a long stderr note to 200', () => {
    expect(parseAgentEvent(DIR, ev('stderr', 'w'.repeat(500))).beats[0].text).toHaveLength(201);
  });

  it('sends stdout of any kind but claude to the codex parser', () => {
    const line = '{"type":"turn.completed"}';
    expect(parseAgentEvent(DIR, ev('stdout', line, 'codex'))).toEqual({ beats: [], done: true });
    expect(parseAgentEvent(DIR, ev('stdout', line, 'claude'))).toEqual({ beats: [] });
  });

  it('survives hostile JSON', () => {
    for (const line of [
      '{"__proto__":{"type":"result"},"constructor":1}',
      '{"type":"assistant","message":{"content":[null,1,"x",{"type":"tool_use","name":{"a":1}}]}}',
      '{"type":"item.completed","item":{"type":"command_execution","command":{"toString":1},"exit_code":"2"}}',
      '{"msg":{"type":"patch_apply_begin","changes":[1,2]}}',
      '"just text"',
      '',
    ]) {
      for (const kind of ['claude', 'codex']) {
        expect(() => parseAgentEvent(DIR, ev('stdout', line, kind))).not.toThrow();
      }
    }
    expect(parseAgentEvent(DIR, ev('stdout', '{"__proto__":{"type":"result"}}'))).toEqual({ beats: [] });
  });

  it('keeps no lone surrogate from a tool line, so the conversation can still be stored', () => {
    const cases: [string, string][] = [
      ['\\ud800', '\uFFFD'],
      ['a\\udc00b', 'a\uFFFDb'],
      ['\\udc00\\ud800', '\uFFFD\uFFFD'],
      ['\\ud83d\\ude00', '\u{1F600}'],
    ];
    for (const [escaped, shown] of cases) {
      const line = `{"type":"assistant","message":{"content":[{"type":"text","text":"${escaped}"}]}}`;
      const step = parseAgentEvent(DIR, ev('stdout', line));
      expect(JSON.stringify(step)).toContain(JSON.stringify(shown).slice(1, -1));
      expect(JSON.stringify(step)).not.toMatch(/\\ud[89ab]|\\ud[c-f]/i);
    }
  });
});

describe('isAgentEvent', () => {
  it.each([
    [{ runId: 'run-1', kind: 'codex', stream: 'stdout', line: '{}' }, true],
    [{ runId: 'run-1', kind: 'codex', stream: 'exit', line: '0' }, true],
    [{ runId: 'run-1', kind: 'codex', stream: 'stdin', line: '' }, false],
    [{ runId: 1, kind: 'codex', stream: 'stdout', line: '' }, false],
    [{ runId: 'run-1', kind: 'codex', stream: 'stdout' }, false],
    [null, false],
    ['run-1', false],
  ])('%j → %s', (value, ok) => {
    expect(isAgentEvent(value)).toBe(ok);
  });
});
