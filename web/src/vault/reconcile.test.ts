// Following the disk by the paths the watcher names must leave the model exactly as listing the
// whole workspace would: each change below runs twice on the same workspace, once reported by
// its paths and once as a change of everything (""), and both models must agree.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TestWorkspace } from '../testing/workspace';
import type { VaultState } from './types';

const shell = vi.hoisted(() => ({ ws: null as unknown as import('../testing/workspace').TestWorkspace }));

vi.mock('../shell', () => ({
  invokeCommand: (name: string, args?: Record<string, unknown>) => shell.ws.invoke(name, args),
  listenEvent: (name: string, handler: (payload: unknown) => void) => shell.ws.listen(name, handler),
  openDialog: (opts: Record<string, unknown>) => shell.ws.openDialog(opts),
  messageDialog: vi.fn(),
  saveDialog: vi.fn(),
}));

import { createVaultModel } from './model';
import { WATCH_SETTLE_MS } from './diskFollower';

const DIR = '/home/u/notes';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

interface Scenario {
  /** The workspace before the page opens it. */
  files: [string, string][];
  /** Whether its files carry stamps. */
  stamped?: boolean;
  /** What the page does first (edits, saves). */
  page?(state: () => VaultState, ws: TestWorkspace): Promise<void> | void;
  /** What happens on disk; gives the paths the watcher reports. */
  disk(ws: TestWorkspace): string[];
}

const base: [string, string][] = [
  ['a.md', 'A'],
  ['b.md', 'B'],
  ['notes/n1.md', 'N1'],
  ['notes/n2.md', 'N2'],
  ['notes/deep/d.md', 'D'],
  ['notes/pic.png', 'np'],
  ['images/x.png', 'px'],
];

const rename = (ws: TestWorkspace, from: string, to: string) =>
  ws.invoke('entry_rename', { dir: DIR, path: from, name: to.slice(to.lastIndexOf('/') + 1) });
const edit = (id: string, text: string) => (state: () => VaultState) => state().setDraftContent(id, text);

const scenarios: Record<string, Scenario> = {
  'the echo of our own save': {
    files: base,
    page: async (state) => {
      state().setDraftContent('a.md', 'saved by the page');
      await vi.advanceTimersByTimeAsync(600);
    },
    disk: () => ['a.md'],
  },
  'a clean draft changed outside': {
    files: base,
    disk: (ws) => (ws.put('notes/n1.md', 'changed'), ['notes/n1.md']),
  },
  'a change that keeps the time within 1 ms': {
    files: base,
    disk: (ws) => (ws.put('a.md', 'touched', ws.files.get('a.md')!.mtime + 1), ['a.md']),
  },
  'a draft moved over another one with the same time, clean and dirty': {
    files: base,
    stamped: true,
    page: edit('notes/n2.md', 'unsaved'),
    disk: (ws) => {
      for (const [from, to] of [
        ['a.md', 'b.md'],
        ['notes/n1.md', 'notes/n2.md'],
      ]) {
        ws.files.get(from)!.mtime = ws.files.get(to)!.mtime;
        ws.moveOver(from, to);
      }
      return ['a.md', 'b.md', 'notes/n1.md', 'notes/n2.md'];
    },
  },
  'a dirty draft changed outside': {
    files: base,
    page: edit('b.md', 'unsaved'),
    disk: (ws) => (ws.put('b.md', 'agent'), ['b.md']),
  },
  'a dirty draft whose file now holds the same text': {
    files: base,
    page: edit('b.md', 'same'),
    disk: (ws) => (ws.put('b.md', 'same'), ['b.md']),
  },
  'a new draft in a known folder and one in a new folder named alone': {
    files: base,
    disk: (ws) => {
      ws.put('notes/n3.md', 'N3');
      ws.put('fresh/inner/f.md', 'F');
      return ['notes/n3.md', 'fresh/inner/f.md'];
    },
  },
  'a dirty draft and a clean one deleted': {
    files: base,
    page: edit('notes/n2.md', 'doomed'),
    disk: (ws) => {
      ws.files.delete('notes/n2.md');
      ws.files.delete('a.md');
      return ['notes/n2.md', 'a.md'];
    },
  },
  'a folder renamed outside, with unsaved text inside': {
    files: base,
    page: edit('notes/deep/d.md', 'unsaved'),
    disk: (ws) => (void rename(ws, 'notes', 'journal'), ['notes', 'journal']),
  },
  'a folder moved into another one': {
    files: [...base, ['archive/old.md', 'O']],
    disk: (ws) => {
      void ws.invoke('entry_move', { dir: DIR, path: 'notes', toParent: 'archive' });
      return ['notes', 'archive/notes'];
    },
  },
  'a folder deleted, every file named': {
    files: base,
    disk: (ws) => {
      const gone = [...ws.files.keys()].filter((p) => p.startsWith('notes/'));
      for (const p of gone) ws.files.delete(p);
      return [...gone, 'notes/deep', 'notes'];
    },
  },
  'images added, changed and removed': {
    files: base,
    disk: (ws) => {
      ws.put('images/y.png', 'py');
      ws.put('notes/pic.png', 'np2');
      ws.files.delete('images/x.png');
      return ['images/y.png', 'notes/pic.png', 'images/x.png'];
    },
  },
  'an agent run writing files here and there, some twice': {
    files: base,
    page: edit('a.md', 'mine'),
    disk: (ws) => {
      const paths: string[] = [];
      for (let i = 0; i < 12; i++) {
        const path = ['', 'notes/', 'notes/deep/', 'agent/'][i % 4] + `w${i}.md`;
        ws.put(path, `text ${i}`);
        paths.push(path, path);
      }
      ws.put('a.md', 'agent edit');
      ws.put('b.md', 'agent edit');
      return [...paths, 'a.md', 'b.md', 'notes'];
    },
  },
  'a draft that cannot be read': {
    files: base,
    disk: (ws) => {
      ws.put('c.md', 'C');
      ws.fail('draft_read', '读不了 c.md：stream did not contain valid UTF-8');
      return ['c.md'];
    },
  },
  'a folder of new drafts arriving together, read several at a time': {
    files: base,
    disk: (ws) => {
      for (let i = 0; i < 20; i++) ws.put(`batch/n${i}.md`, `new ${i}`);
      ws.put('a.md', 'changed as well');
      return ['batch', 'a.md'];
    },
  },
  'a file replaced by a folder of the same name': {
    files: base,
    disk: (ws) => {
      ws.files.delete('b.md');
      ws.put('b.md/inside.md', 'I');
      return ['b.md'];
    },
  },
};

interface Outcome {
  drafts: VaultState['drafts'];
  images: VaultState['images'];
  conflicts: [string, unknown][];
  tree: VaultState['tree'];
  error: string | null;
  /** What a flush then writes: the drafts left dirty, with their text. */
  written: [unknown, unknown][];
  wholeListings: number;
}

async function run(scenario: Scenario, report: 'paths' | 'everything'): Promise<Outcome> {
  const ws = new TestWorkspace(DIR);
  shell.ws = ws;
  ws.stamped = scenario.stamped ?? false;
  for (const [path, text] of scenario.files) ws.put(path, text);
  ws.recall = DIR;
  const model = createVaultModel();
  const detach = model.attach();
  await vi.advanceTimersByTimeAsync(0);
  const state = () => model.getState();
  await scenario.page?.(state, ws);
  const listedBefore = ws.argsOf('vault_tree').filter((a) => a.path === undefined).length;
  const paths = scenario.disk(ws);
  ws.emit(...(report === 'paths' ? paths : ['']));
  await vi.advanceTimersByTimeAsync(WATCH_SETTLE_MS);
  const seen = state();
  const outcome = {
    drafts: seen.drafts,
    images: seen.images,
    conflicts: Object.entries(seen.conflicts),
    tree: seen.tree,
    error: seen.error,
    wholeListings: ws.argsOf('vault_tree').filter((a) => a.path === undefined).length - listedBefore,
  };
  const writesBefore = ws.count('draft_write');
  await state().flush();
  const written = ws
    .argsOf('draft_write')
    .slice(writesBefore)
    .map((a): [unknown, unknown] => [a.id, a.content]);
  detach();
  return { ...outcome, written };
}

describe('following the paths the watcher names', () => {
  it.each(Object.entries(scenarios))('%s: the same model as listing everything, without listing it', async (_name, scenario) => {
    const byPaths = await run(scenario, 'paths');
    const whole = await run(scenario, 'everything');
    const { wholeListings, ...model } = byPaths;
    const { wholeListings: listedWhole, ...reference } = whole;
    expect(model).toEqual(reference);
    expect(listedWhole).toBe(1);
    expect(wholeListings).toBe(0);
  });

  // The order they are laid in is checked by the scenario of a folder of new drafts above.
  it('has several draft reads under way at once', async () => {
    const ws = new TestWorkspace(DIR);
    shell.ws = ws;
    for (const [path, text] of base) ws.put(path, text);
    ws.recall = DIR;
    const model = createVaultModel();
    const detach = model.attach();
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 20; i++) ws.put(`batch/n${i}.md`, `new ${i}`);
    ws.hold('draft_read');
    ws.emit('batch');
    await vi.advanceTimersByTimeAsync(WATCH_SETTLE_MS);
    expect(ws.count('draft_read')).toBe(8);
    ws.release('draft_read');
    await vi.advanceTimersByTimeAsync(0);
    expect(model.getState().drafts.filter((d) => d.id.startsWith('batch/'))).toHaveLength(20);
    detach();
  });

  it('a path that cannot be listed alone falls back to listing everything', async () => {
    const scenario: Scenario = {
      files: base,
      disk: (ws) => {
        ws.put('notes/n1.md', 'changed');
        ws.fail('vault_tree', '路径越出了工作区：notes');
        return ['notes/n1.md'];
      },
    };
    const byPaths = await run(scenario, 'paths');
    expect(byPaths.wholeListings).toBe(1);
    expect(byPaths.drafts.find((d) => d.id === 'notes/n1.md')!.content).toBe('changed');
    expect(byPaths.error).toBeNull();
  });
});
