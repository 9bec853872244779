import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TestWorkspace } from '../testing/workspace';

const shell = vi.hoisted(() => ({ ws: null as unknown as import('../testing/workspace').TestWorkspace }));

vi.mock('../shell', () => ({
  invokeCommand: (name: string, args?: Record<string, unknown>) => shell.ws.invoke(name, args),
  listenEvent: (name: string, handler: (payload: unknown) => void) => shell.ws.listen(name, handler),
  openDialog: (opts: Record<string, unknown>) => shell.ws.openDialog(opts),
  messageDialog: vi.fn(),
  saveDialog: vi.fn(),
}));

import { READ_RETRY_PAUSES_MS } from './diskFollower';
import { createVaultModel, type VaultModel } from './model';
import { sampleArticle } from './sample';
import { beginStartupRead } from './startupRead';

const DIR = '/home/u/notes';
let ws: TestWorkspace;
let model: VaultModel;
let detach: () => void;

const state = () => model.getState();
const draft = (id: string) => state().drafts.find((d) => d.id === id);
const settle = () => vi.advanceTimersByTimeAsync(0);
const wait = (ms: number) => vi.advanceTimersByTimeAsync(ms);

/** Opens a model on the fake workspace as it stands, the way the page starts. */
async function boot(recall: string | null = DIR) {
  ws.recall = recall;
  model = createVaultModel();
  detach = model.attach();
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  ws = new TestWorkspace(DIR);
  shell.ws = ws;
});

afterEach(() => {
  detach?.();
  vi.useRealTimers();
});

describe('opening a workspace', () => {
  it.each([
    [
      'the read begun at start-up is taken over, not asked again',
      null,
      ['vault_recall', 'vault_load', 'vault_remember', 'vault_watch'],
      'ready',
    ],
    ['a failed early recall counts as no folder', 'vault_recall', ['vault_recall'], 'novault'],
    ["a failed early load is the opening's error", 'vault_load', ['vault_recall', 'vault_load'], 'error'],
  ])('%s', async (_name, failing, calls, status) => {
    ws.put('a.md', 'A');
    ws.recall = DIR;
    if (failing) ws.fail(failing, 'boom');
    beginStartupRead();
    await settle();
    expect(ws.calls.map(([n]) => n)).toEqual(failing === 'vault_recall' ? ['vault_recall'] : ['vault_recall', 'vault_load']);
    model = createVaultModel();
    detach = model.attach();
    await settle();
    expect(ws.calls.map(([n]) => n)).toEqual(calls);
    expect(state().status).toBe(status);
    if (status === 'ready') expect(state().drafts.map((d) => d.content)).toEqual(['A']);
    // Taken once: a second model asks afresh.
    const again = createVaultModel();
    const off = again.attach();
    await settle();
    off();
    expect(ws.calls.filter(([n]) => n === 'vault_recall')).toHaveLength(2);
  });

  it('recalls the last folder and opens it: load, remember, then watch', async () => {
    ws.put('a.md', 'A');
    ws.prefs[DIR] = { themeId: 'ink', extra: 7 };
    await boot();
    const s = state();
    expect(s.status).toBe('ready');
    expect(s.dir).toBe(DIR);
    expect(s.error).toBeNull();
    expect(s.drafts.map((d) => d.id)).toEqual(['a.md']);
    expect(s.prefs).toEqual({ themeId: 'ink', densityId: 'standard', linkFootnotes: false, activeId: null, extra: 7 });
    expect(ws.calls.map(([n]) => n)).toEqual(['vault_recall', 'vault_load', 'vault_remember', 'vault_watch']);
    expect(ws.listeners.size).toBe(1);
  });

  it.each([
    ['an empty folder', () => {}],
    ['a folder with images only', () => ws.put('images/x.png', 'px')],
  ])('gives %s the sample draft, opened in the editor', async (_label, seed) => {
    seed();
    await boot();
    const s = state();
    expect(s.drafts).toHaveLength(1);
    expect(s.drafts[0]).toMatchObject({ id: '未命名草稿.md', name: '未命名草稿', content: sampleArticle });
    expect(ws.argsOf('draft_create')).toEqual([{ dir: DIR, parent: '', name: '未命名草稿', content: sampleArticle }]);
    // The tree is listed again so that it holds the new file.
    expect(s.tree.some((e) => e.path === '未命名草稿.md')).toBe(true);
    expect(ws.files.get('未命名草稿.md')?.content).toBe(sampleArticle);
  });

  it('without a remembered folder shows the gate; the gate opens the chosen folder', async () => {
    await boot(null);
    expect(state().status).toBe('novault');

    ws.dialogAnswer = null;
    await state().chooseVault();
    expect(state().status).toBe('novault');
    expect(ws.argsOf('dialog|open')).toEqual([{ directory: true, title: '选择工作区文件夹' }]);

    ws.put('a.md', 'A');
    ws.dialogAnswer = DIR;
    await state().chooseVault();
    expect(state()).toMatchObject({ status: 'ready', dir: DIR });
  });

  it('a failed open shows its text and keeps the workspace that was open', async () => {
    ws.put('a.md', 'A');
    await boot();
    ws.fail('vault_load', '建不了工作区目录：Permission denied (os error 13)');
    ws.dialogAnswer = '/elsewhere';
    await state().chooseVault();
    expect(state()).toMatchObject({
      status: 'error',
      dir: DIR,
      error: '建不了工作区目录：Permission denied (os error 13)',
    });
    expect(state().drafts.map((d) => d.id)).toEqual(['a.md']);
  });

  it('a failing recall counts as no folder', async () => {
    ws.fail('vault_recall', 'boom');
    await boot();
    expect(state().status).toBe('novault');
  });

  it('a failed vault_watch is reported and leaves the workspace open without a listener', async () => {
    ws.put('a.md', 'A');
    ws.fail('vault_watch', '工作区目录不存在');
    await boot();
    expect(state()).toMatchObject({ status: 'ready', error: '工作区目录不存在' });
    expect(ws.listeners.size).toBe(0);
  });
});

describe('autosave', () => {
  beforeEach(async () => {
    ws.put('a.md', 'A');
    await boot();
  });

  it('writes once, 600 ms after the last of a burst of edits', async () => {
    const base = draft('a.md')!.updatedAt;
    for (const text of ['A1', 'A12', 'A123', 'A1234', 'A12345']) {
      state().setDraftContent('a.md', text);
      await wait(100);
    }
    await wait(499);
    expect(ws.count('draft_write')).toBe(0);
    await wait(1);
    expect(ws.argsOf('draft_write')).toEqual([{ dir: DIR, id: 'a.md', content: 'A12345', baseUpdatedAt: base }]);
    expect(draft('a.md')!.updatedAt).toBe(ws.files.get('a.md')!.mtime);
    // Nothing is left to write.
    await state().flush();
    expect(ws.count('draft_write')).toBe(1);
  });

  it('setting the text the model already holds is no edit', async () => {
    state().setDraftContent('a.md', 'A');
    await wait(1000);
    expect(ws.count('draft_write')).toBe(0);
  });

  it('text typed while a write is under way is written by the next one', async () => {
    state().setDraftContent('a.md', 'first');
    ws.hold('draft_write');
    await wait(600);
    state().setDraftContent('a.md', 'second');
    ws.release('draft_write');
    await settle();
    expect(ws.files.get('a.md')!.content).toBe('first');
    await wait(600);
    expect(ws.files.get('a.md')!.content).toBe('second');
    expect(state().conflicts).toEqual({});
  });

  it('a failed write shows its text, keeps the draft dirty and is retried at the next edit', async () => {
    ws.fail('draft_write', '写不了 a.md：Read-only file system (os error 30)');
    state().setDraftContent('a.md', 'lost?');
    await wait(600);
    expect(state().error).toBe('写不了 a.md：Read-only file system (os error 30)');
    expect(ws.files.get('a.md')!.content).toBe('A');
    state().setDraftContent('a.md', 'kept');
    await wait(600);
    expect(ws.files.get('a.md')!.content).toBe('kept');
  });

  it('the same failure again leaves the error text as it was', async () => {
    ws.fail('draft_write', '写不了 a.md：denied', true);
    state().setDraftContent('a.md', 'x');
    await wait(600);
    const seen: (string | null)[] = [];
    model.subscribe(() => seen.push(state().error));
    state().setDraftContent('a.md', 'xy');
    await wait(600);
    expect(new Set(seen)).toEqual(new Set(['写不了 a.md：denied']));
  });

  it('closing the window writes pending edits at once, once, without meeting its own write', async () => {
    state().setDraftContent('a.md', 'last words');
    window.dispatchEvent(new Event('beforeunload'));
    window.dispatchEvent(new Event('pagehide'));
    await settle();
    expect(ws.files.get('a.md')!.content).toBe('last words');
    expect(ws.count('draft_write')).toBe(1);
    expect(state().conflicts).toEqual({});
  });

  it('overlapping flushes never write one draft twice on the same base', async () => {
    state().setDraftContent('a.md', 'one');
    ws.hold('draft_write');
    const first = state().flush();
    const second = state().flush();
    const third = state().flush();
    expect(third).toBe(second);
    ws.release('draft_write');
    await Promise.all([first, second]);
    expect(ws.count('draft_write')).toBe(1);
    expect(state().conflicts).toEqual({});
  });

  it('writes a draft to the workspace it was edited in, even while another one opens', async () => {
    ws.put('b.md', 'B');
    state().setDraftContent('a.md', 'edited');
    ws.hold('vault_load');
    ws.dialogAnswer = '/other';
    const opening = state().chooseVault();
    await wait(600);
    expect(ws.argsOf('draft_write')[0]).toMatchObject({ dir: DIR, content: 'edited' });
    ws.release('vault_load');
    await opening;
    expect(state().dir).toBe('/other');
  });
});

describe('edits whose text comes later', () => {
  beforeEach(async () => {
    ws.put('a.md', 'A');
    await boot();
  });

  /** An edit the way a long draft's editor reports it: noted at once, its text handed over when asked or later. */
  function edit(text: string) {
    const handOver = vi.fn(() => state().setDraftContent('a.md', text));
    state().draftEdited('a.md', handOver);
    return handOver;
  }

  it('writes once, 600 ms after the last edit, whether the text came before or is taken then', async () => {
    for (const [handedAt, expected] of [
      [150, 'A12'],
      [null, 'A123'],
    ] as const) {
      const writes = ws.count('draft_write');
      edit(expected.slice(0, -1));
      await wait(100);
      const last = edit(expected);
      if (handedAt !== null) {
        await wait(handedAt);
        last();
        await wait(599 - handedAt);
      } else {
        await wait(599);
      }
      expect(ws.count('draft_write')).toBe(writes);
      await wait(1);
      expect(ws.count('draft_write')).toBe(writes + 1);
      expect(ws.files.get('a.md')!.content).toBe(expected);
      await wait(1000);
      expect(ws.count('draft_write')).toBe(writes + 1);
    }
  });

  it('closing the window takes the waiting text over and writes it', async () => {
    const handOver = edit('last words');
    window.dispatchEvent(new Event('beforeunload'));
    await settle();
    expect(handOver).toHaveBeenCalledTimes(1);
    expect(ws.files.get('a.md')!.content).toBe('last words');
  });

  it('the echo of our own write leaves a waiting edit waiting; the next save takes it', async () => {
    const handOver = edit('still typing');
    ws.emit('a.md');
    await wait(300);
    expect(handOver).not.toHaveBeenCalled();
    expect(draft('a.md')!.content).toBe('A');
    await wait(400);
    expect(handOver).toHaveBeenCalledTimes(1);
    expect(ws.files.get('a.md')!.content).toBe('still typing');
  });

  it('a change on disk meets a waiting edit as a conflict, not a reload over it', async () => {
    ws.hold('draft_write');
    edit('unsaved');
    ws.put('a.md', 'agent wrote this');
    ws.emit('a.md');
    await wait(200);
    expect(draft('a.md')!.content).toBe('unsaved');
    expect(state().conflicts['a.md']).toMatchObject({ diskContent: 'agent wrote this' });
  });
});

describe('conflicts', () => {
  beforeEach(async () => {
    ws.put('a.md', 'A');
    await boot();
    ws.put('a.md', 'from the agent');
    state().setDraftContent('a.md', 'mine');
    await wait(600);
  });

  it('a save that meets a newer file keeps the user text dirty and raises the bar', () => {
    const disk = ws.files.get('a.md')!;
    expect(state().conflicts).toEqual({
      'a.md': { id: 'a.md', diskContent: 'from the agent', diskUpdatedAt: disk.mtime },
    });
    expect(draft('a.md')!.content).toBe('mine');
    expect(disk.content).toBe('from the agent');
  });

  it('the next autosave meets the conflict again and refreshes the disk text', async () => {
    ws.put('a.md', 'agent again');
    state().setDraftContent('a.md', 'mine!');
    await wait(600);
    expect(state().conflicts['a.md'].diskContent).toBe('agent again');
  });

  it('keep mine writes the user text over the disk 600 ms later', async () => {
    state().keepMine('a.md');
    expect(state().conflicts).toEqual({});
    await wait(599);
    expect(ws.files.get('a.md')!.content).toBe('from the agent');
    await wait(1);
    expect(ws.files.get('a.md')!.content).toBe('mine');
    expect(state().conflicts).toEqual({});
  });

  it('keep mine meets a file changed once more as a new conflict', async () => {
    state().keepMine('a.md');
    ws.put('a.md', 'third version');
    await wait(600);
    expect(state().conflicts['a.md'].diskContent).toBe('third version');
  });

  it('take disk shows the disk text and writes nothing', async () => {
    const writes = ws.count('draft_write');
    state().takeDisk('a.md');
    expect(draft('a.md')).toMatchObject({ content: 'from the agent', updatedAt: ws.files.get('a.md')!.mtime });
    expect(state().conflicts).toEqual({});
    await wait(2000);
    await state().flush();
    expect(ws.count('draft_write')).toBe(writes);
  });

  it('resolving an id without a conflict does nothing', () => {
    const before = state();
    before.takeDisk('nope.md');
    before.keepMine('nope.md');
    expect(state()).toBe(before);
  });
});

describe('following changes on disk', () => {
  beforeEach(async () => {
    ws.put('a.md', 'A');
    ws.put('b.md', 'B');
    ws.put('images/x.png', 'px');
    await boot();
  });

  it('settles for 200 ms and handles a burst of events together', async () => {
    const trees = ws.count('vault_tree');
    ws.put('a.md', 'A2');
    ws.emit('a.md');
    await wait(150);
    ws.emit('a.md', '');
    await wait(199);
    expect(ws.count('vault_tree')).toBe(trees);
    await wait(1);
    expect(ws.count('vault_tree')).toBe(trees + 1);
    expect(draft('a.md')!.content).toBe('A2');
  });

  it('reloads a changed clean draft; the editor echoing it back writes nothing', async () => {
    ws.put('a.md', 'changed outside');
    ws.emit('a.md');
    await wait(200);
    expect(draft('a.md')).toMatchObject({ content: 'changed outside', updatedAt: ws.files.get('a.md')!.mtime });
    state().setDraftContent('a.md', 'changed outside');
    await wait(1000);
    expect(ws.count('draft_write')).toBe(0);
  });

  it.each([[''], ['sub']])('a reported folder %j covers the drafts below it', async (reported) => {
    ws.put('sub/b.md', 'B');
    ws.emit('sub/b.md');
    await wait(200);
    ws.put('sub/b.md', 'B changed outside');
    ws.emit(reported);
    await wait(200);
    expect(draft('sub/b.md')!.content).toBe('B changed outside');
  });

  it('ignores a change that keeps the time within 1 ms', async () => {
    const before = ws.files.get('a.md')!.mtime;
    ws.put('a.md', 'touched', before + 1);
    ws.emit('a.md');
    await wait(200);
    expect(draft('a.md')!.content).toBe('A');
    expect(ws.count('draft_read')).toBe(0);
  });

  it('does not read back a draft the page has just written itself', async () => {
    state().setDraftContent('a.md', 'own');
    await wait(600);
    ws.emit('a.md');
    await wait(200);
    expect(ws.count('draft_read')).toBe(0);
    expect(draft('a.md')!.content).toBe('own');
  });

  it('a changed draft with unsaved text becomes a conflict', async () => {
    ws.hold('draft_write'); // the edit is still unsaved when the change is handled
    state().setDraftContent('a.md', 'unsaved');
    ws.put('a.md', 'agent wrote this');
    ws.emit('a.md');
    await wait(200);
    expect(state().conflicts['a.md']).toEqual({
      id: 'a.md',
      diskContent: 'agent wrote this',
      diskUpdatedAt: ws.files.get('a.md')!.mtime,
    });
    expect(draft('a.md')!.content).toBe('unsaved');
  });

  it('a changed file that already holds the unsaved text raises no conflict', async () => {
    state().setDraftContent('a.md', 'same words');
    ws.put('a.md', 'same words');
    ws.emit('a.md');
    await wait(200);
    expect(state().conflicts).toEqual({});
    expect(draft('a.md')!.updatedAt).toBe(ws.files.get('a.md')!.mtime);
    await wait(1000);
    expect(ws.count('draft_write')).toBe(0);
  });

  it('a deleted draft disappears with its unsaved text and its conflict', async () => {
    ws.hold('draft_write');
    state().setDraftContent('b.md', 'doomed');
    ws.files.delete('b.md');
    ws.emit('b.md');
    await wait(200);
    expect(draft('b.md')).toBeUndefined();
    ws.release('draft_write');
    await wait(600);
    await state().flush();
    expect(ws.files.has('b.md')).toBe(false);
  });

  it('a new draft appears first; a new image is read and a removed one forgotten', async () => {
    ws.put('notes/new.md', 'hello');
    ws.put('images/y.png', 'py');
    ws.files.delete('images/x.png');
    ws.emit('notes/new.md', 'notes', 'images/y.png', 'images/x.png');
    await wait(200);
    expect(state().drafts[0]).toMatchObject({ id: 'notes/new.md', name: 'new', content: 'hello' });
    expect(Object.keys(state().images)).toEqual(['images/y.png']);
    expect(state().tree.map((e) => e.path)).toContain('notes');
  });

  it('a draft that cannot be read is skipped without a word and read again with the next change', async () => {
    ws.put('c.md', 'C');
    ws.fail('draft_read', '读不了 c.md：stream did not contain valid UTF-8');
    ws.emit('c.md');
    await wait(200);
    expect(draft('c.md')).toBeUndefined();
    expect(state().error).toBeNull();
    // A file another program held brings no event of its own once it is free: any change will do.
    ws.put('b.md', 'B2');
    ws.emit('b.md');
    await wait(200);
    expect(draft('c.md')).toMatchObject({ content: 'C' });
    expect(draft('b.md')).toMatchObject({ content: 'B2' });
  });

  it('a changed draft whose read failed is reloaded with the next change elsewhere, then left alone', async () => {
    ws.put('a.md', 'A2');
    ws.fail('draft_read', '读不了 a.md：被另一个程序占用');
    ws.emit('a.md');
    await wait(200);
    expect(draft('a.md')!.content).toBe('A');
    ws.put('images/z.png', 'pz');
    ws.emit('images/z.png');
    await wait(200);
    expect(draft('a.md')).toMatchObject({ content: 'A2', updatedAt: ws.files.get('a.md')!.mtime });
    const reads = ws.count('draft_read');
    ws.emit('b.md');
    await wait(200);
    expect(ws.count('draft_read')).toBe(reads);
  });

  it('a read that keeps failing is tried again by itself, each pause longer, then its failure is shown', async () => {
    const text = '读不了 c.md：另一个程序正在使用此文件，进程无法访问。';
    ws.put('c.md', 'C');
    ws.fail('draft_read', text, true);
    ws.emit('c.md');
    await wait(200);
    let reads = ws.count('draft_read');
    expect(reads).toBe(1);
    // No change arrives meanwhile: every later read is the retry's own.
    for (const pause of READ_RETRY_PAUSES_MS) {
      expect(state().error).toBeNull();
      await wait(pause - 1);
      expect(ws.count('draft_read')).toBe(reads);
      await wait(1);
      expect(ws.count('draft_read')).toBe(++reads);
    }
    expect(state().error).toBe(text);
    expect(draft('c.md')).toBeUndefined();
    await wait(60_000);
    expect(ws.count('draft_read')).toBe(reads);
  });

  it('a changed draft whose read fails for a while is reloaded by a later retry, without a new change', async () => {
    ws.put('a.md', 'A2');
    ws.fail('draft_read', '读不了 a.md：另一个程序正在使用此文件，进程无法访问。', true);
    ws.emit('a.md');
    await wait(200 + READ_RETRY_PAUSES_MS[0] + READ_RETRY_PAUSES_MS[1]);
    expect(ws.count('draft_read')).toBe(3);
    expect(draft('a.md')!.content).toBe('A');
    ws.failures.delete('draft_read');
    await wait(READ_RETRY_PAUSES_MS[2]);
    expect(draft('a.md')).toMatchObject({ content: 'A2', updatedAt: ws.files.get('a.md')!.mtime });
    const reads = ws.count('draft_read');
    await wait(60_000);
    expect(ws.count('draft_read')).toBe(reads);
    expect(state().error).toBeNull();
  });

  it('stops listening when the model is detached', async () => {
    detach();
    expect(ws.listeners.size).toBe(0);
  });
});

describe('files whose stamp changed under the same time', () => {
  const T = 5_000_000;
  beforeEach(async () => {
    ws.stamped = true;
    ws.put('a.md', 'the other draft', T);
    ws.put('b.md', 'B', T);
    await boot();
  });

  it.each([
    ['a clean draft is read again', false],
    ['a draft with unsaved text becomes a conflict', true],
  ])('another file moved over it: %s', async (_name, dirty) => {
    if (dirty) {
      ws.hold('draft_write'); // the edit is still unsaved when the change is handled
      state().setDraftContent('b.md', 'unsaved');
    }
    ws.moveOver('a.md', 'b.md');
    ws.emit('a.md', 'b.md');
    await wait(200);
    const disk = ws.files.get('b.md')!;
    expect(disk.mtime).toBe(T);
    if (dirty) {
      expect(state().conflicts['b.md']).toEqual({
        id: 'b.md',
        diskContent: 'the other draft',
        diskUpdatedAt: T,
        diskStamp: disk.stamp,
        diskDigest: ws.digestOf('the other draft'),
      });
      expect(draft('b.md')!.content).toBe('unsaved');
    } else {
      expect(draft('b.md')).toMatchObject({ content: 'the other draft', updatedAt: T, stamp: disk.stamp });
    }
  });

  it.each([
    ['a clean draft keeps its text', false],
    ['unsaved text stays unsaved, with no conflict, and is then written', true],
  ])('only its metadata moved (a chmod, an attribute, a hard link): %s', async (_name, dirty) => {
    if (dirty) {
      ws.hold('draft_write'); // the edit is still unsaved when the change is handled
      state().setDraftContent('b.md', 'unsaved');
    }
    ws.touchMetadata('b.md');
    ws.emit('b.md');
    await wait(200);
    expect(ws.count('draft_read')).toBe(1);
    expect(state().conflicts).toEqual({});
    const disk = ws.files.get('b.md')!;
    expect(draft('b.md')).toMatchObject({ content: dirty ? 'unsaved' : 'B', updatedAt: T, stamp: disk.stamp });
    if (!dirty) return;
    ws.release('draft_write');
    await wait(600);
    expect(state().conflicts).toEqual({});
    expect(ws.files.get('b.md')!.content).toBe('unsaved');
  });

  it.each<[string, [string, number?][]]>([
    ['touched: its text kept under a new time', [['B']]],
    ['another text written, then the base text put back under a new time', [['the other text'], ['B']]],
    [
      'another text put in, then the base text put back, both under its time',
      [
        ['the other text', T],
        ['B', T],
      ],
    ],
  ])('a draft with unsaved text whose file was %s is a conflict holding the newest disk text', async (_n, puts) => {
    ws.hold('draft_write'); // the edit is still unsaved when the changes are handled
    state().setDraftContent('b.md', 'unsaved');
    for (const [text, mtime] of puts) {
      ws.put('b.md', text, mtime);
      ws.emit('b.md');
      await wait(200);
    }
    const disk = ws.files.get('b.md')!;
    expect(state().conflicts['b.md']).toEqual({
      id: 'b.md',
      diskContent: 'B',
      diskUpdatedAt: disk.mtime,
      diskStamp: disk.stamp,
      diskDigest: ws.digestOf('B'),
    });
    expect(draft('b.md')!.content).toBe('unsaved');
    state().takeDisk('b.md');
    expect(draft('b.md')).toMatchObject({ content: 'B', updatedAt: disk.mtime, stamp: disk.stamp });
  });

  it('a save meeting a file whose metadata alone moved, before that change arrived, writes', async () => {
    ws.touchMetadata('b.md');
    state().setDraftContent('b.md', 'mine');
    await wait(600);
    expect(ws.argsOf('draft_write')[0]).toMatchObject({ baseStamp: expect.any(String), baseDigest: ws.digestOf('B') });
    expect(state().conflicts).toEqual({});
    expect(ws.files.get('b.md')!.content).toBe('mine');
    // The answer's digest is the new base: a later change of metadata alone is no conflict either.
    ws.touchMetadata('b.md');
    state().setDraftContent('b.md', 'mine again');
    await wait(600);
    expect(state().conflicts).toEqual({});
    expect(ws.files.get('b.md')!.content).toBe('mine again');
  });

  it('a save over a file replaced before its change arrived is a conflict; keep mine then writes', async () => {
    ws.put('b.md', 'theirs', T);
    state().setDraftContent('b.md', 'mine');
    await wait(600);
    expect(ws.argsOf('draft_write')[0]).toMatchObject({ baseUpdatedAt: T, baseStamp: expect.any(String) });
    expect(state().conflicts['b.md']).toMatchObject({ diskContent: 'theirs', diskStamp: ws.files.get('b.md')!.stamp });
    expect(ws.files.get('b.md')!.content).toBe('theirs');
    state().keepMine('b.md');
    await wait(600);
    expect(ws.files.get('b.md')!.content).toBe('mine');
    expect(state().conflicts).toEqual({});
  });

  it('neither its own save nor its own rename reads a draft back or meets it as a conflict', async () => {
    state().setDraftContent('b.md', 'own');
    await wait(600);
    ws.emit('b.md');
    await wait(200);
    const to = await state().renameEntry('b.md', 'c');
    state().setDraftContent(to!, 'typed after the rename');
    ws.emit('b.md', to!);
    await wait(200);
    await wait(600);
    expect(ws.count('draft_read')).toBe(0);
    expect(state().conflicts).toEqual({});
    expect(ws.files.get(to!)!.content).toBe('typed after the rename');
  });
});

describe('preferences', () => {
  beforeEach(async () => {
    ws.put('a.md', 'A');
    ws.prefs[DIR] = { themeId: 'ink', future: { x: 1 } };
    await boot();
  });

  it('a burst of changes is written once, whole, 300 ms after the last', async () => {
    state().setPrefs({ densityId: 'compact' });
    await wait(200);
    state().setPrefs({ activeId: 'a.md' });
    await wait(299);
    expect(ws.count('prefs_write')).toBe(0);
    await wait(1);
    expect(ws.argsOf('prefs_write')).toEqual([
      {
        dir: DIR,
        prefs: { themeId: 'ink', densityId: 'compact', linkFootnotes: false, activeId: 'a.md', future: { x: 1 } },
      },
    ]);
    expect(state().prefs.activeId).toBe('a.md');
  });

  it('a change still due when another folder opens is written for its own workspace', async () => {
    ws.put('b.md', 'B');
    state().setPrefs({ themeId: 'dusk' });
    ws.dialogAnswer = '/other';
    await state().chooseVault();
    expect(ws.argsOf('prefs_write')).toEqual([{ dir: DIR, prefs: expect.objectContaining({ themeId: 'dusk' }) }]);
    await wait(1000);
    expect(ws.count('prefs_write')).toBe(1);
  });

  it('a failed write is ignored', async () => {
    ws.fail('prefs_write', '存不了偏好：denied');
    state().setPrefs({ linkFootnotes: true });
    await wait(300);
    expect(state().error).toBeNull();
    expect(state().prefs.linkFootnotes).toBe(true);
  });

  it('stored values of the wrong kind fall back to the defaults', async () => {
    ws.prefs[DIR] = { themeId: 3, linkFootnotes: 'yes', activeId: 'a.md' };
    ws.dialogAnswer = DIR;
    await state().chooseVault();
    expect(state().prefs).toEqual({ themeId: 'classic', densityId: 'standard', linkFootnotes: false, activeId: 'a.md' });
  });
});

describe('entries', () => {
  beforeEach(async () => {
    ws.put('series/one.md', 'one');
    ws.put('series/two.md', 'two');
    ws.put('top.md', 'top');
    await boot();
  });

  it('renaming a folder writes its unsaved text first and keeps the draft under its new id', async () => {
    state().setDraftContent('series/one.md', 'unsaved');
    const to = await state().renameEntry('series', 'season');
    expect(to).toBe('season');
    expect(ws.files.get('season/one.md')!.content).toBe('unsaved');
    expect(
      state()
        .drafts.map((d) => d.id)
        .sort(),
    ).toEqual(['season/one.md', 'season/two.md', 'top.md']);
    await wait(1000);
    expect(ws.files.has('series/one.md')).toBe(false);
  });

  it('renaming a draft gives it its new name', async () => {
    const to = await state().renameEntry('top.md', 'peak');
    expect(to).toBe('peak.md');
    expect(draft('peak.md')).toMatchObject({ name: 'peak', content: 'top' });
  });

  it('moving carries the unsaved text and a conflict along', async () => {
    ws.put('top.md', 'agent');
    state().setDraftContent('top.md', 'mine');
    await wait(600);
    expect(state().conflicts['top.md']).toBeDefined();
    const to = await state().moveEntry('top.md', 'series');
    expect(to).toBe('series/top.md');
    expect(state().conflicts).toEqual({
      'series/top.md': expect.objectContaining({ id: 'series/top.md', diskContent: 'agent' }),
    });
    expect(draft('series/top.md')!.content).toBe('mine');
  });

  it('removing a folder drops its drafts, unsaved text included', async () => {
    state().setDraftContent('series/two.md', 'unsaved');
    await state().removeEntry('series');
    expect(state().drafts.map((d) => d.id)).toEqual(['top.md']);
    await wait(1000);
    expect(ws.files.has('series/two.md')).toBe(false);
  });

  it('a new draft is put first and the tree refreshed', async () => {
    const made = await state().newDraft('top');
    expect(made).toMatchObject({ id: 'top 2.md', name: 'top' });
    expect(state().drafts[0].id).toBe('top 2.md');
    expect(state().tree.map((e) => e.path)).toContain('top 2.md');
  });

  it('a failing operation rejects with the native text and changes nothing', async () => {
    ws.fail('entry_rename', '这个位置已经有「two.md」了');
    const before = state().drafts;
    await expect(state().renameEntry('series/one.md', 'two')).rejects.toBe('这个位置已经有「two.md」了');
    expect(state().drafts).toBe(before);
  });

  it('a stored image is kept with the data URL the page sent', async () => {
    const path = await state().addImage('p.png', 'data:image/png;base64,AAAA');
    expect(path).toBe('images/p.png');
    expect(state().images['images/p.png']).toBe('data:image/png;base64,AAAA');
  });

  it('operations that call a command do nothing while no workspace is open', async () => {
    detach();
    ws = new TestWorkspace(DIR);
    shell.ws = ws;
    await boot(null);
    expect(await state().newDraft('x')).toBeUndefined();
    await state().removeEntry('x.md');
    expect(ws.calls.map(([n]) => n)).toEqual(['vault_recall']);
  });
});
