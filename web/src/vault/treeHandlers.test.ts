import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TestWorkspace } from '../testing/workspace';

const shell = vi.hoisted(() => ({
  ws: null as unknown as import('../testing/workspace').TestWorkspace,
  /** The questions asked, and the answer every question gets. */
  asked: [] as string[],
  answer: true,
}));

vi.mock('../shell', () => ({
  invokeCommand: (name: string, args?: Record<string, unknown>) => shell.ws.invoke(name, args),
  listenEvent: (name: string, handler: (payload: unknown) => void) => shell.ws.listen(name, handler),
  openDialog: (opts: Record<string, unknown>) => shell.ws.openDialog(opts),
  messageDialog: (message: string) => {
    shell.asked.push(message);
    return Promise.resolve(shell.answer);
  },
  saveDialog: vi.fn(),
}));

import { createVaultModel, type VaultModel } from './model';
import { createTreeHandlers, findImageLine, type TreeHandlers } from './treeHandlers';

const DIR = '/home/u/notes';
let ws: TestWorkspace;
let model: VaultModel;
let detach: () => void;
let h: TreeHandlers;
let flashes: string[];
let jumps: number[];

const state = () => model.getState();
const settle = () => vi.advanceTimersByTimeAsync(0);
const active = () => state().prefs.activeId;
const ids = () => state().drafts.map((d) => d.id);

/** Opens the fake workspace with these files (path → content), newest first by listing order. */
async function boot(files: Record<string, string>, activeId: string | null = null) {
  for (const [path, content] of Object.entries(files)) ws.put(path, content);
  if (activeId) ws.prefs[DIR] = { activeId };
  ws.recall = DIR;
  model = createVaultModel();
  detach = model.attach();
  await settle();
  flashes = [];
  jumps = [];
  h = createTreeHandlers({
    vault: state,
    flashStatus: (text) => flashes.push(text),
    jumpToLine: (line) => jumps.push(line),
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  ws = new TestWorkspace(DIR);
  shell.ws = ws;
  shell.asked = [];
  shell.answer = true;
});

afterEach(() => {
  detach?.();
  vi.useRealTimers();
});

describe('new draft and folder', () => {
  it('numbers the new draft after the drafts there are, opens it and names it', async () => {
    await boot({ 'a.md': 'a', 'b.md': 'b' });
    await h.onNewDraft('notes');
    expect(ws.files.has('notes/草稿 3.md')).toBe(true);
    expect(active()).toBe('notes/草稿 3.md');
    expect(flashes).toEqual(['已新建「草稿 3」']);
  });

  it('names the draft as draft_create gives it, without the number a clash adds', async () => {
    await boot({ 'a.md': 'a' });
    ws.put('草稿 2.md', 'written by another program, not yet seen');
    await h.onNewDraft('');
    expect(active()).toBe('草稿 2 2.md');
    expect(flashes).toEqual(['已新建「草稿 2」']);
  });

  it('names the new folder by its last segment; failures show the native text or the fallback', async () => {
    await boot({ 'a.md': 'a' });
    await h.onNewFolder('x/y');
    expect(flashes).toEqual(['已新建文件夹「新文件夹」']);
    ws.fail('dir_create', '建不了文件夹：Permission denied (os error 13)');
    await h.onNewFolder('');
    ws.fail('draft_create', '');
    await h.onNewDraft('');
    expect(flashes.slice(1)).toEqual(['建不了文件夹：Permission denied (os error 13)', '新建失败']);
  });
});

describe('rename and move', () => {
  it('keeps the open draft open when it or its folder is renamed or moved', async () => {
    await boot({ 'notes/sub/a.md': 'a', 'b.md': 'b' }, 'notes/sub/a.md');
    await h.onRename('notes', '  文章 ');
    expect(active()).toBe('文章/sub/a.md');
    expect(ws.files.has('文章/sub/a.md')).toBe(true);
    await h.onMove('文章/sub', '');
    expect(active()).toBe('sub/a.md');
    await h.onRename('sub/a.md', '新名');
    expect(active()).toBe('sub/新名.md');
    // Another entry's rename leaves the active draft alone.
    await h.onRename('b.md', 'c');
    expect(active()).toBe('sub/新名.md');
    expect(flashes).toEqual([]);
  });

  it('does nothing for a blank name', async () => {
    await boot({ 'a.md': 'a' });
    await h.onRename('a.md', '   ');
    expect(ws.count('entry_rename')).toBe(0);
  });

  it('a rename onto a taken name shows the native text and changes nothing', async () => {
    await boot({ 'a.md': 'a', 'b.md': 'b' }, 'a.md');
    ws.fail('entry_rename', '这个位置已经有「b.md」了');
    await h.onRename('a.md', 'b');
    expect(flashes).toEqual(['这个位置已经有「b.md」了']);
    expect(ws.files.get('a.md')?.content).toBe('a');
    expect(ws.files.get('b.md')?.content).toBe('b');
    expect(active()).toBe('a.md');
    expect(ids().sort()).toEqual(['a.md', 'b.md']);
  });

  it('a failed move shows the native text, else the fallback', async () => {
    await boot({ 'a.md': 'a' });
    ws.fail('entry_move', '那边已经有「a.md」了');
    await h.onMove('a.md', 'x');
    ws.fail('entry_move', '');
    await h.onMove('a.md', 'x');
    expect(flashes).toEqual(['那边已经有「a.md」了', '移动失败']);
  });
});

describe('delete', () => {
  it('asks the question that fits the entry', async () => {
    await boot({ 'd.md': '![](images/used.png)', 'images/used.png': 'p', 'images/free.png': 'p', 'f/x.md': 'x' });
    shell.answer = false;
    await h.onDelete('f');
    await h.onDelete('images/used.png');
    await h.onDelete('images/free.png');
    await h.onDelete('d.md');
    expect(shell.asked).toEqual([
      '删除文件夹「f」？里面的东西会一起删掉。',
      '「used.png」还被正文引用，删除后那里会变成占位提示。仍要删除？',
      '删除「free.png」？文件会从工作区里删掉。',
      '删除「d.md」？文件会从工作区里删掉。',
    ]);
    // Cancelled: nothing is deleted and nothing is said.
    expect(ws.count('entry_delete')).toBe(0);
    expect(flashes).toEqual([]);
  });

  it('deleting the open draft opens the first remaining one of the list', async () => {
    await boot({ 'a.md': 'a', 'b.md': 'b', 'c.md': 'c' });
    const [first, second] = ids();
    model.getState().setPrefs({ activeId: first });
    await h.onDelete(first);
    expect(ws.files.has(first)).toBe(false);
    expect(active()).toBe(second);
    expect(flashes).toEqual([`已删除「${first}」`]);
  });

  it('deleting a folder that holds the open draft moves to a draft outside it', async () => {
    await boot({ 'f/a.md': 'a', 'f/g/b.md': 'b', 'c.md': 'c' }, 'f/g/b.md');
    await h.onDelete('f');
    expect(active()).toBe('c.md');
    expect(ids()).toEqual(['c.md']);
  });

  it('deleting the last draft creates an empty 未命名草稿 and opens it', async () => {
    await boot({ 'only.md': 'x' }, 'only.md');
    await h.onDelete('only.md');
    expect(ws.files.get('未命名草稿.md')?.content).toBe('');
    expect(active()).toBe('未命名草稿.md');
  });

  it('deleting another entry leaves the open draft', async () => {
    await boot({ 'a.md': 'a', 'b.md': 'b' }, 'a.md');
    await h.onDelete('b.md');
    expect(active()).toBe('a.md');
  });

  it('a failed delete shows the native text and keeps the file', async () => {
    await boot({ 'a.md': 'a' });
    ws.fail('entry_delete', '删不掉 a.md：Permission denied (os error 13)');
    await h.onDelete('a.md');
    expect(flashes).toEqual(['删不掉 a.md：Permission denied (os error 13)']);
    expect(ids()).toEqual(['a.md']);
  });
});

describe('locate an image', () => {
  const files = {
    'one.md': 'intro\n\n![](images/p.png)\n',
    'two.md': 'x\n![[p.png]]\n',
    'none.md': 'no images',
    'images/p.png': 'p',
    'images/lonely.png': 'p',
  };

  it('jumps to the first line in the open draft that uses it', async () => {
    await boot(files, 'two.md');
    h.onLocateImage('images/p.png');
    expect(jumps).toEqual([1]);
    expect(active()).toBe('two.md');
    expect(flashes).toEqual([]);
  });

  it('else opens the first other draft of the list that uses it', async () => {
    await boot(files, 'none.md');
    // The listing puts the newest first: two.md comes before one.md.
    expect(ids()).toEqual(['none.md', 'two.md', 'one.md']);
    h.onLocateImage('images/p.png');
    expect(active()).toBe('two.md');
    expect(jumps).toEqual([1]);
    expect(flashes).toEqual(['已跳到「two」']);
  });

  it('says so when no draft uses it', async () => {
    await boot(files, 'one.md');
    h.onLocateImage('images/lonely.png');
    expect(jumps).toEqual([]);
    expect(flashes).toEqual(['「lonely.png」还没有被任何草稿引用']);
  });

  it('finds the first referring line', () => {
    expect(findImageLine('a\n![x](pics/a%20b.png "t")\n![[a b.png]]', 'a b.png')).toBe(1);
    expect(findImageLine('`![[a.png]]`', 'a.png')).toBe(0);
    expect(findImageLine('![[ab.png]]', 'a.png')).toBe(-1);
  });
});

describe('clean up unused images', () => {
  const files = {
    'd.md': '![](images/keep.png)',
    'images/keep.png': 'p',
    'images/u1.png': 'p',
    'images/u2.png': 'p',
    'images/u3.png': 'p',
  };

  it('asks once and deletes every unused image', async () => {
    await boot(files);
    await h.onCleanupImages();
    expect(shell.asked).toEqual(['删除 3 张未被任何草稿引用的图片？']);
    expect(
      ws
        .argsOf('entry_delete')
        .map((a) => a.path)
        .sort(),
    ).toEqual(['images/u1.png', 'images/u2.png', 'images/u3.png']);
    expect(ws.files.has('images/keep.png')).toBe(true);
    expect(flashes).toEqual(['已清理 3 张未引用图片']);
  });

  it('reports a partial failure; the other images are gone', async () => {
    await boot(files);
    ws.fail('entry_delete', '删不掉 images/u1.png：Permission denied (os error 13)');
    await h.onCleanupImages();
    expect(flashes).toEqual(['部分图片删除失败']);
    expect([...ws.files.keys()].filter((p) => p.startsWith('images/u')).length).toBe(1);
  });

  it('does nothing when cancelled', async () => {
    await boot(files);
    shell.answer = false;
    await h.onCleanupImages();
    expect(ws.count('entry_delete')).toBe(0);
    expect(flashes).toEqual([]);
  });

  it('says when there is nothing to clean', async () => {
    await boot({ 'd.md': '![](images/keep.png)', 'images/keep.png': 'p' });
    await h.onCleanupImages();
    expect(shell.asked).toEqual([]);
    expect(flashes).toEqual(['没有未引用的图片']);
  });
});

describe('add image from the editor', () => {
  it('stores the image and reports a failure in the status line', async () => {
    await boot({ 'd.md': '' });
    expect(await h.onAddImage('a.png', 'data:image/png;base64,AA==')).toBe('images/a.png');
    ws.fail('image_write', '非法文件名：a/b.png');
    expect(await h.onAddImage('a/b.png', 'data:image/png;base64,AA==')).toBeUndefined();
    ws.fail('image_write', '');
    await h.onAddImage('c.png', 'data:image/png;base64,AA==');
    expect(flashes).toEqual(['非法文件名：a/b.png', '图片保存失败']);
  });
});

describe('reveal', () => {
  it('shows a failure with the native text or the fallback', async () => {
    await boot({ 'd.md': '' });
    await h.onReveal('d.md');
    expect(ws.argsOf('entry_reveal')).toEqual([{ dir: DIR, path: 'd.md' }]);
    ws.fail('entry_reveal', '打开文件管理器失败：no file manager');
    await h.onReveal('d.md');
    ws.fail('entry_reveal', '');
    await h.onReveal('d.md');
    expect(flashes).toEqual(['打开文件管理器失败：no file manager', '打开失败']);
  });
});
