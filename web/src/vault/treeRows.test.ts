import { describe, expect, it } from 'vitest';
import {
  foldersAbove,
  isUsefulDrop,
  placeMenu,
  renameCommit,
  renameStartText,
  rowView,
  unreferencedImages,
  vaultFolderName,
  visibleRows,
} from './treeRows';
import type { Draft, TreeEntry } from './types';

const file = (path: string, size = 10): TreeEntry => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  isDir: false,
  size,
  updatedAt: 0,
  children: null,
});
const folder = (path: string, children: TreeEntry[]): TreeEntry => ({
  ...file(path, 0),
  isDir: true,
  children,
});

const tree = [folder('a', [folder('a/b', [file('a/b/c.md')]), file('a/x.png')]), folder('empty', []), file('top.md')];

describe('visible rows', () => {
  it('lists depth-first and descends only into open folders', () => {
    const rows = (open: string[]) => visibleRows(tree, new Set(open)).map((r) => `${r.depth}:${r.entry.path}`);
    expect(rows([])).toEqual(['0:a', '0:empty', '0:top.md']);
    expect(rows(['a'])).toEqual(['0:a', '1:a/b', '1:a/x.png', '0:empty', '0:top.md']);
    expect(rows(['a', 'a/b'])).toEqual(['0:a', '1:a/b', '2:a/b/c.md', '1:a/x.png', '0:empty', '0:top.md']);
    // An open folder inside a closed one stays hidden.
    expect(rows(['a/b'])).toEqual(['0:a', '0:empty', '0:top.md']);
  });

  it('opens every folder above the active draft', () => {
    expect(foldersAbove('a/b/c.md')).toEqual(['a', 'a/b']);
    expect(foldersAbove('top.md')).toEqual([]);
    expect(foldersAbove('')).toEqual([]);
  });
});

describe('workspace button name', () => {
  it.each([
    ['/home/me/notes', 'notes'],
    ['/home/me/notes/', 'notes'],
    ['C:\\Users\\me\\文章', '文章'],
    ['C:\\Users\\me\\文章\\', '文章'],
    ['', '工作区'],
    ['/', '工作区'],
  ])('%s reads %s', (dir, name) => {
    expect(vaultFolderName(dir)).toBe(name);
  });
});

describe('unreferenced images', () => {
  const images = {
    'images/used-by-name.png': 'data:image/png;base64,AA==',
    'images/used-by-path.png': 'data:image/png;base64,AA==',
    'images/unused.png': 'data:image/png;base64,AA==',
    'pics/unused.png': 'data:image/png;base64,AA==',
    'images/not-loaded.png': '',
  };

  it('counts an image as used by its path or its file name, and judges only loaded images', () => {
    const used = new Set(['used-by-name.png', 'images/used-by-path.png', 'other.png']);
    expect(unreferencedImages(images, used)).toEqual(['images/unused.png', 'pics/unused.png']);
  });

  it('one reference by file name covers images of that name in every folder', () => {
    expect(unreferencedImages(images, new Set(['unused.png', 'used-by-name.png', 'used-by-path.png']))).toEqual([]);
  });
});

describe('drop targets', () => {
  it.each([
    // [dragged, target, moves]
    ['notes', 'notes/sub', false], // into its own subfolder
    ['notes', 'notes', false], // onto itself
    ['notes/sub', 'notes', false], // onto the folder that holds it already
    ['top.md', '', false], // a root entry onto the root
    ['notes/a.md', '', true], // to the root
    ['a.md', 'notes', true],
    ['notes', 'notes2', true], // a name that only begins like it
    ['notes', 'other/notes', true],
    ['a/b', 'a/b/c/d', false],
  ])('%s onto %j: %s', (path, target, moves) => {
    expect(isUsefulDrop(path as string, target as string)).toBe(moves);
  });
});

describe('renaming', () => {
  it('starts a draft without its extension and anything else with its whole name', () => {
    expect(renameStartText(file('notes/文章.md'))).toBe('文章');
    expect(renameStartText(file('readme.markdown'))).toBe('readme');
    expect(renameStartText(file('images/a.png'))).toBe('a.png');
    expect(renameStartText(folder('v1.0', []))).toBe('v1.0');
    expect(renameStartText(file('.md'))).toBe('.md');
  });

  it.each([
    ['新名', '新名'],
    ['  新名 ', '新名'],
    ['', null],
    ['   ', null],
    ['\t\n', null],
  ])('commits %j as %j', (text, name) => {
    expect(renameCommit(text)).toBe(name);
  });
});

describe('row texts', () => {
  const draft = (content: string): Draft => ({ id: 'd.md', name: 'd', content, updatedAt: 1_000 });
  const base = { images: {}, usedImageRefs: new Set<string>(), now: 1_000 };

  it('counts the non-blank characters of a draft, in thousands from 1,000 on', () => {
    const meta = (content: string) => rowView(file('d.md'), { ...base, draft: draft(content) }).meta;
    expect(meta('x'.repeat(999))).toBe('999 字');
    expect(meta('x'.repeat(1000))).toBe('1.0k 字');
    expect(meta('x'.repeat(500) + ' \n\t'.repeat(300) + 'x'.repeat(500))).toBe('1.0k 字');
    expect(meta('x'.repeat(12_345))).toBe('12.3k 字');
    expect(meta('😀')).toBe('2 字'); // UTF-16 code units, as the editor counts
    // The tooltip keeps the exact number.
    expect(rowView(file('d.md'), { ...base, draft: draft('x'.repeat(12_345)) }).tooltip).toBe('d.md\n12345 字 · 刚刚');
  });

  it('describes each kind of entry', () => {
    const png = 'data:image/png;base64,AA==';
    const view = (entry: TreeEntry, extra: Partial<Parameters<typeof rowView>[1]> = {}) =>
      rowView(entry, { ...base, draft: undefined, ...extra });

    expect(view(folder('a', [file('a/1'), file('a/2')]))).toMatchObject({ kind: 'folder', meta: '2 项', tooltip: 'a' });
    expect(view(file('n/草稿.md'), { draft: draft('abc') })).toMatchObject({
      kind: 'draft',
      name: '草稿',
      meta: '3 字',
      tooltip: 'n/草稿.md\n3 字 · 刚刚',
    });
    expect(view(file('new.md'))).toMatchObject({ kind: 'newDraft', name: 'new', meta: '', tooltip: 'new.md' });
    expect(view(file('x.png', 2048), { images: { 'x.png': png } })).toMatchObject({
      kind: 'thumb',
      meta: '2 KB',
      tooltip: 'x.png\n2 KB · 还没有草稿引用它',
      unreferenced: true,
    });
    expect(
      view(file('x.png', 2048), { images: { 'x.png': png }, usedImageRefs: new Set(['x.png']), imageSize: { w: 640, h: 480 } }),
    ).toMatchObject({ tooltip: 'x.png\n640×480 · 2 KB', unreferenced: false });
    expect(view(file('y.jpg', 5))).toMatchObject({ kind: 'image', meta: '5 B', tooltip: 'y.jpg — 右键有更多操作' });
    expect(view(file('notes.pdf', 5))).toMatchObject({ kind: 'file', name: 'notes.pdf', tooltip: 'notes.pdf — 右键有更多操作' });
  });

  it('measures ages against the mount time, not the clock', () => {
    const d = { ...draft('a'), updatedAt: 0 };
    expect(rowView(file('d.md'), { ...base, draft: d, now: 59_000 }).tooltip).toBe('d.md\n1 字 · 刚刚');
    expect(rowView(file('d.md'), { ...base, draft: d, now: 61 * 60_000 }).tooltip).toBe('d.md\n1 字 · 1 小时前');
  });
});

describe('context menu placement', () => {
  const size = { width: 170, height: 200 };
  const viewport = { width: 1000, height: 700 };

  it('opens at the pointer when it fits', () => {
    expect(placeMenu(100, 120, size, viewport)).toEqual({ left: 100, top: 120, transformOrigin: 'top left' });
  });

  it('opens up and to the left near the bottom right corner, 8 px inside the window', () => {
    expect(placeMenu(990, 690, size, viewport)).toEqual({ left: 820, top: 492, transformOrigin: 'bottom right' });
  });

  it('never passes the top or left edge', () => {
    expect(placeMenu(100, 690, { width: 170, height: 900 }, viewport)).toMatchObject({ top: 8 });
    expect(placeMenu(990, 10, { width: 1200, height: 50 }, viewport)).toMatchObject({ left: 8 });
  });
});
