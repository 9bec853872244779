import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';

const shell = vi.hoisted(() => ({ invokeCommand: vi.fn(), listenEvent: vi.fn() }));
vi.mock('../../shell', () => shell);
// The real renderer is large; the panel's own behaviour does not depend on it.
vi.mock('streamdown', () => ({
  Streamdown: ({ children }: { children: string }) => createElement('div', { className: 'agent-md' }, children),
}));

import { loadAppConfig } from '../../common';
import type { AgentProbe } from '..';
import { AgentPanel } from './AgentPanel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const found = (bin: string | null, kind: 'claude' | 'codex'): AgentProbe => ({ kind, bin, source: bin ? 'PATH' : '' });

interface Fake {
  probes: AgentProbe[];
  settings: Record<string, string>;
  models: { id: string; label: string }[];
  stored?: unknown[];
  calls: [string, Record<string, unknown>][];
  emit(event: unknown): void;
  /** Runs before `agent_run` answers, as the native side's first output can. */
  beforeRunAnswer?(runId: string): void;
}

function fakeShell(over: Partial<Fake> = {}): Fake {
  let handler: ((e: unknown) => void) | null = null;
  let runs = 0;
  const fake: Fake = {
    probes: [found('/bin/claude', 'claude'), found('/bin/codex', 'codex')],
    settings: {},
    models: [],
    calls: [],
    emit: (e) => handler?.(e),
    ...over,
  };
  shell.invokeCommand.mockImplementation(async (name: string, args: Record<string, unknown>) => {
    fake.calls.push([name, args]);
    switch (name) {
      case 'config_load':
        return fake.settings;
      case 'agent_probe':
        return fake.probes;
      case 'agent_models':
        return { models: fake.models, current: 'cfg-model' };
      case 'agent_sessions_read':
        return fake.stored ?? null;
      case 'agent_run': {
        const id = `run-${++runs}`;
        fake.beforeRunAnswer?.(id);
        return id;
      }
      default:
        return null;
    }
  });
  shell.listenEvent.mockImplementation(async (_: string, fn: (e: unknown) => void) => {
    handler = fn;
    return () => {
      handler = null;
    };
  });
  return fake;
}

let root: Root;
let host: HTMLDivElement;

async function mount(fake: Fake, activeId = '') {
  await loadAppConfig();
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => {
    root.render(
      createElement(AgentPanel, {
        open: true,
        vaultDir: '/w',
        activeId,
        onClose: () => {},
        onBeforeRun: async () => {},
        seed: null,
      }),
    );
  });
  await act(async () => {});
  return fake;
}

const $ = <T extends Element = HTMLElement>(sel: string) => host.querySelector(sel) as T | null;
const textarea = () => $<HTMLTextAreaElement>('.agent-input')!;
const runsOf = (fake: Fake) => fake.calls.filter(([n]) => n === 'agent_run').map(([, a]) => a);

async function type(text: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    setter.call(textarea(), text);
    textarea().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function press(init: KeyboardEventInit) {
  await act(async () => {
    textarea().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...init }));
  });
  await act(async () => {});
}

async function emit(fake: Fake, runId: string, stream: string, line: string) {
  await act(async () => fake.emit({ runId, kind: 'claude', stream, line }));
  await act(async () => {
    await new Promise((r) => setTimeout(r, 80));
  });
}

beforeEach(() => {
  vi.clearAllMocks();
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

describe('AgentPanel', () => {
  it('with no tool found shows both install links and sends nothing', async () => {
    const fake = await mount(fakeShell({ probes: [found(null, 'claude'), found(null, 'codex')] }));
    expect($('.agent-missing h3')?.textContent).toBe('AI 助手还未启用');
    expect([...host.querySelectorAll('.agent-missing a')].map((a) => a.textContent)).toEqual([
      '安装 Claude Code',
      '安装 Codex CLI',
    ]);
    expect(textarea().disabled).toBe(true);
    expect([...host.querySelectorAll<HTMLButtonElement>('.agent-quick')].every((b) => b.disabled)).toBe(true);
    await press({});
    expect(runsOf(fake)).toEqual([]);
  });

  it('switches to the only tool found without writing the setting; a stale saved model is not passed', async () => {
    const fake = await mount(
      fakeShell({
        probes: [found(null, 'claude'), found('/bin/codex', 'codex')],
        settings: { 'agent.model.codex': 'gone' },
        models: [{ id: 'gpt-x', label: 'GPT X' }],
      }),
    );
    expect($('.seg-btn.active')?.textContent).toBe('codex');
    expect($('.agent-missing')).toBeNull();
    expect(fake.calls.some(([n]) => n === 'config_write')).toBe(false);
    expect($('.agent-chip')?.textContent).toBe('cfg-model');
    await type('hi');
    await press({});
    expect(runsOf(fake)[0]).toMatchObject({ kind: 'codex', prompt: 'hi', opts: { model: null, effort: null } });
  });

  it('sends on Enter but not while composing, resumes once the tool reported its id, and stops', async () => {
    const fake = await mount(fakeShell(), 'a.md');
    await type('第一句');
    await press({ isComposing: true });
    await press({ keyCode: 229 });
    await press({ shiftKey: true });
    expect(runsOf(fake)).toEqual([]);

    await press({});
    expect(runsOf(fake)).toEqual([
      {
        dir: '/w',
        kind: 'claude',
        prompt: '（我正在编辑器里看着「a.md」这篇。）\n\n第一句',
        resume: null,
        opts: { model: null, effort: null },
      },
    ]);
    expect($('.agent-you')?.textContent).toBe('第一句');
    expect($('.agent-stop')).not.toBeNull();

    await emit(fake, 'run-1', 'stdout', JSON.stringify({ type: 'system', subtype: 'init', session_id: 'cli-9' }));
    await emit(
      fake,
      'run-1',
      'stdout',
      JSON.stringify({
        type: 'stream_event',
        event: { type: 'content_block_delta', delta: { type: 'text_delta', text: '好的' } },
      }),
    );
    await emit(fake, 'run-1', 'stdout', JSON.stringify({ type: 'result', is_error: false }));
    expect($('.agent-md')?.textContent).toBe('好的');
    expect($('.agent-send')).not.toBeNull();
    expect(textarea().placeholder).toBe('接着说…');

    await type('第二句');
    await press({});
    expect(runsOf(fake)[1]).toMatchObject({ resume: 'cli-9' });
    await act(async () => $<HTMLButtonElement>('.agent-stop')!.click());
    expect(fake.calls.filter(([n]) => n === 'agent_stop')).toEqual([['agent_stop', { runId: 'run-2' }]]);
    await emit(fake, 'run-2', 'exit', 'stopped');
    expect([...host.querySelectorAll('.agent-note')].map((n) => n.textContent)).toContain('已停下');
    expect($('.agent-send')).not.toBeNull();

    // A tool that fails at once: its whole output arrives before the run id.
    fake.beforeRunAnswer = (id) => {
      fake.emit({ runId: 'run-2', kind: 'claude', stream: 'exit', line: 'stopped' });
      fake.emit({
        runId: id,
        kind: 'claude',
        stream: 'stdout',
        line: JSON.stringify({ type: 'result', is_error: true, result: 'boom' }),
      });
      fake.emit({ runId: id, kind: 'claude', stream: 'exit', line: '1' });
    };
    await type('第三句');
    await press({});
    await act(async () => {
      await new Promise((r) => setTimeout(r, 80));
    });
    expect(runsOf(fake)).toHaveLength(3);
    expect($('.agent-send')).not.toBeNull();
    expect([...host.querySelectorAll('.agent-note.bad')].map((n) => n.textContent)).toContain('boom');

    // The conversation is saved once changes have settled.
    const writesOf = () => fake.calls.filter(([n]) => n === 'agent_sessions_write');
    await act(async () => {
      await vi.waitFor(() => expect(writesOf().length).toBeGreaterThan(0), { timeout: 10_000 });
    });
    const writes = writesOf();
    const saved = writes[writes.length - 1][1] as { dir: string; sessions: { cliId: string; lines: unknown[] }[] };
    expect(saved.dir).toBe('/w');
    expect(saved.sessions).toHaveLength(1);
    expect(saved.sessions[0].cliId).toBe('cli-9');
  });

  it('opens a codex conversation from the history, switching the tab, and deletes it', async () => {
    const stored = [
      { key: 's1-1', kind: 'codex', cliId: 't-1', title: '旧对话', updatedAt: 1, lines: [{ role: 'you', text: '旧问题' }] },
      { key: 's2-2', kind: 'claude', cliId: null, title: '', updatedAt: 2, lines: [] },
    ];
    const fake = await mount(fakeShell({ stored }));
    await act(async () => $<HTMLButtonElement>('button[title="历史会话"]')!.click());
    const rows = [...host.querySelectorAll('.agent-history-row')];
    expect(rows.map((r) => r.querySelector('.agent-history-title')?.textContent)).toEqual(['旧对话']);
    await act(async () => (rows[0] as HTMLElement).click());
    expect($('.seg-btn.active')?.textContent).toBe('codex');
    expect(fake.calls).toContainEqual(['config_write', { key: 'agent.kind', value: 'codex' }]);
    expect($('.agent-you')?.textContent).toBe('旧问题');
    expect(textarea().placeholder).toBe('接着说…');

    await act(async () => $<HTMLButtonElement>('button[title="历史会话"]')!.click());
    await act(async () => $<HTMLButtonElement>('.agent-history-delete')!.click());
    expect($('.agent-history-empty')?.textContent).toBe('还没有聊过什么');
    await act(async () => $<HTMLButtonElement>('button[title="历史会话"]')!.click());
    expect($('.agent-you')).toBeNull();
    expect(textarea().placeholder).toBe('让 codex 做点什么');
  });
});

describe('AgentPanel across workspaces', () => {
  const wait = (ms: number) =>
    act(async () => {
      await new Promise((r) => setTimeout(r, ms));
    });
  const writesFor = (fake: Fake, dir: string) =>
    fake.calls.filter(([n, a]) => n === 'agent_sessions_write' && a.dir === dir).map(([, a]) => JSON.stringify(a.sessions));

  it('saves each folder only its own list, and nothing for a folder before its list is read', async () => {
    const fake = fakeShell();
    const base = shell.invokeCommand.getMockImplementation()!;
    let releaseB: (list: unknown) => void = () => {};
    shell.invokeCommand.mockImplementation((name: string, args: Record<string, unknown>) => {
      if (name === 'agent_sessions_read' && args.dir === '/b') {
        fake.calls.push([name, args]);
        return new Promise((resolve) => {
          releaseB = resolve;
        });
      }
      return base(name, args);
    });
    await loadAppConfig();
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
    const show = (dir: string) =>
      act(async () => {
        root.render(
          createElement(AgentPanel, {
            open: true,
            vaultDir: dir,
            activeId: '',
            onClose: () => {},
            onBeforeRun: async () => {},
            seed: null,
          }),
        );
      });

    await show('/a');
    await act(async () => {});
    await type('在 A 里');
    await press({});
    await emit(fake, 'run-1', 'stdout', JSON.stringify({ type: 'result', is_error: false }));
    await wait(700);
    expect(writesFor(fake, '/a').slice(-1)[0]).toContain('在 A 里');

    // B's list is still being read: the panel shows A's list, and a prompt sent now is kept
    // out of both files.
    await show('/b');
    await type('B 未读时');
    await press({});
    await emit(fake, 'run-2', 'stdout', JSON.stringify({ type: 'result', is_error: false }));
    await wait(700);
    expect(writesFor(fake, '/b')).toEqual([]);
    expect(writesFor(fake, '/a').join()).not.toContain('B 未读时');

    await act(async () =>
      releaseB([
        { key: 'b1', kind: 'claude', cliId: null, title: 'B', updatedAt: 5, lines: [{ role: 'you', text: 'B 的问题' }] },
      ]),
    );
    expect($('.agent-you')).toBeNull();
    await type('在 B 里');
    await press({});
    await wait(700);
    const saved = writesFor(fake, '/b');
    expect(saved.length).toBeGreaterThan(0);
    expect(saved[saved.length - 1]).toContain('B 的问题');
    expect(saved[saved.length - 1]).toContain('在 B 里');
    expect(saved.join()).not.toContain('在 A 里');
    expect(saved.join()).not.toContain('B 未读时');
  });

  it('a path saved in the not-found block is remembered, the tools are probed again and the block goes', async () => {
    const fake = await mount(
      fakeShell({ probes: [found(null, 'claude'), found('/bin/codex', 'codex')], settings: { 'agent.kind': 'claude' } }),
    );
    expect($('.agent-missing')).not.toBeNull();
    expect($<HTMLInputElement>('.agent-bin-input')!.placeholder).toBe('/usr/local/bin/claude');
    fake.probes = [found('/opt/claude', 'claude'), found('/bin/codex', 'codex')];
    await act(async () => {
      const input = $<HTMLInputElement>('.agent-bin-input')!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, '  /opt/claude  ');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => {
      $<HTMLInputElement>('.agent-bin-input')!.dispatchEvent(
        new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }),
      );
    });
    await act(async () => {});
    expect(fake.calls).toContainEqual(['config_write', { key: 'agent.bin.claude', value: '/opt/claude' }]);
    expect(fake.calls.filter(([n]) => n === 'agent_probe')).toHaveLength(2);
    expect($('.agent-missing')).toBeNull();
    expect(textarea().disabled).toBe(false);
  });

  it('the tools are probed again only once the remembered path has been written', async () => {
    const fake = await mount(
      fakeShell({ probes: [found(null, 'claude'), found('/bin/codex', 'codex')], settings: { 'agent.kind': 'claude' } }),
    );
    const answer = shell.invokeCommand.getMockImplementation()!;
    let land = () => {};
    // The write lands natively some time later; a probe finds the tool only after that.
    shell.invokeCommand.mockImplementation((name: string, args: Record<string, unknown>) => {
      if (name !== 'config_write') return answer(name, args);
      fake.calls.push([name, args]);
      return new Promise((resolve) => {
        land = () => {
          fake.probes = [found(String(args.value), 'claude'), found('/bin/codex', 'codex')];
          resolve(null);
        };
      });
    });
    await act(async () => {
      const input = $<HTMLInputElement>('.agent-bin-input')!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, '/opt/claude');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => {
      $<HTMLInputElement>('.agent-bin-input')!.dispatchEvent(
        new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }),
      );
    });
    expect(fake.calls.filter(([n]) => n === 'agent_probe')).toHaveLength(1);
    await act(async () => land());
    expect(fake.calls.filter(([n]) => n === 'agent_probe')).toHaveLength(2);
    expect($('.agent-missing')).toBeNull();
  });
});

describe('AgentPanel seed', () => {
  const SEED = '帮我写一个主题。\n我想要的气质：';
  const render = (seed: { at: number; text: string } | null) =>
    act(async () => {
      root.render(
        createElement(AgentPanel, {
          open: true,
          vaultDir: '/w',
          activeId: '',
          onClose: () => {},
          onBeforeRun: async () => {},
          seed,
        }),
      );
    });
  const settle = () =>
    act(async () => {
      await new Promise((r) => setTimeout(r, 10));
    });

  // The panel is created by the seed while its first probe is still running (the composer is
  // disabled then), or the seed reaches a panel that is already up; either way the composer
  // ends up holding the text, focused, with the caret at its end.
  it.each([
    ['creates the panel while the probe runs', true],
    ['reaches a panel that is already up', false],
  ])('focuses the composer at the end when it %s', async (_, createdBySeed) => {
    fakeShell();
    const base = shell.invokeCommand.getMockImplementation()!;
    let releaseProbe: () => void = () => {};
    const held = new Promise<void>((resolve) => {
      releaseProbe = resolve;
    });
    shell.invokeCommand.mockImplementation(async (name: string, args: Record<string, unknown>) => {
      if (name === 'agent_probe') await held;
      return base(name, args);
    });
    await loadAppConfig();
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
    document.body.focus();

    if (createdBySeed) {
      await render({ at: 1, text: SEED });
      await settle();
      expect(textarea().disabled).toBe(true);
      await act(async () => releaseProbe());
    } else {
      await render(null);
      await act(async () => releaseProbe());
      await settle();
      await render({ at: 2, text: SEED });
    }
    await settle();

    expect(textarea().value).toBe(SEED);
    expect(document.activeElement).toBe(textarea());
    expect([textarea().selectionStart, textarea().selectionEnd]).toEqual([SEED.length, SEED.length]);
  });
});
