import { describe, expect, it } from 'vitest';
import type { AgentSession } from '..';
import { effortFor, initialKind, kindAfterProbe, modelFor, presenceOf } from './choice';
import { historyOf, sessionsToSave, sessionTime } from './sessions';

const settings = (map: Record<string, string>) => (key: string) => map[key] ?? null;

function session(key: string, updatedAt: number, lineCount = 1): AgentSession {
  return {
    key,
    kind: 'claude',
    cliId: null,
    title: key,
    updatedAt,
    lines: Array.from({ length: lineCount }, () => ({ role: 'you' as const, text: 'x' })),
  };
}

describe('session save rule', () => {
  it('keeps only sessions with lines, newest first, equal times in order, at most 40', () => {
    const list = [
      session('empty', 999, 0),
      session('old', 1),
      ...Array.from({ length: 40 }, (_, i) => session(`n${i}`, 100 + i)),
      session('tieA', 500),
      session('tieB', 500),
    ];
    const saved = sessionsToSave(list);
    expect(saved).toHaveLength(40);
    expect(saved.slice(0, 3).map((s) => s.key)).toEqual(['tieA', 'tieB', 'n39']);
    expect(saved.some((s) => s.key === 'empty' || s.key === 'old')).toBe(false);
    // The history lists every session with lines, not only 40.
    expect(historyOf(list)).toHaveLength(43);
    expect(list[0].key).toBe('empty');
  });

  it('names times by day', () => {
    const now = new Date(2026, 2, 5, 14, 30).getTime();
    expect(sessionTime(new Date(2026, 2, 5, 9, 5).getTime(), now)).toBe('9:05');
    expect(sessionTime(new Date(2026, 2, 4, 23, 59).getTime(), now)).toBe('昨天 23:59');
    expect(sessionTime(new Date(2026, 1, 28, 8, 0).getTime(), now)).toBe('2月28日');
    // The day before the first of a month is the last of the previous one.
    expect(sessionTime(new Date(2026, 1, 28, 8, 0).getTime(), new Date(2026, 2, 1, 1, 0).getTime())).toBe('昨天 8:00');
  });
});

describe('tool, model and effort choice', () => {
  const probes = [
    { kind: 'claude' as const, bin: null, source: '' },
    { kind: 'codex' as const, bin: '/bin/codex', source: 'PATH' },
  ];

  it('picks the tool from the setting, else the first one found after a probe', () => {
    expect(initialKind(settings({}))).toBe('claude');
    expect(initialKind(settings({ 'agent.kind': 'codex' }))).toBe('codex');
    expect(initialKind(settings({ 'agent.kind': 'Codex' }))).toBe('claude');
    expect(kindAfterProbe(settings({}), probes, 'claude')).toBe('codex');
    expect(kindAfterProbe(settings({ 'agent.kind': 'claude' }), probes, 'claude')).toBe('claude');
    expect(kindAfterProbe(settings({}), [], 'claude')).toBe('claude');
  });

  it.each([
    ['claude', 'max', 'max'],
    ['codex', 'max', ''],
    ['codex', 'xhigh', 'xhigh'],
    ['claude', '', ''],
  ] as const)('effort for %s with saved %j is %j', (kind, saved, chosen) => {
    expect(effortFor(kind, settings({ [`agent.effort.${kind}`]: saved }))).toBe(chosen);
  });

  it('chooses a saved model only while the tool lists it, per tool', () => {
    const models = [{ id: 'opus', label: 'Opus' }];
    const read = settings({ 'agent.model.claude': 'opus', 'agent.model.codex': 'gone' });
    expect(modelFor('claude', models, read)).toBe('opus');
    expect(modelFor('codex', models, read)).toBe('');
    expect(modelFor('claude', [], read)).toBe('');
  });

  it('tells a missing tool from no tool at all, only once a probe returned', () => {
    expect(presenceOf(probes, false, 'claude')).toEqual({ missing: false, noneFound: false });
    expect(presenceOf(probes, true, 'claude')).toEqual({ missing: true, noneFound: false });
    expect(presenceOf(probes, true, 'codex')).toEqual({ missing: false, noneFound: false });
    expect(presenceOf([], true, 'codex')).toEqual({ missing: true, noneFound: true });
  });
});
