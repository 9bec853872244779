import { describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({
  invokeCommand: vi.fn(),
  messageDialog: vi.fn(),
  saveDialog: vi.fn(),
}));
vi.mock('../shell', () => shell);

import { confirmDanger, saveFileAs } from './dialogs';
import { formatSize, relativeTime, safeFileName } from './format';
import { baseName, fileExtension, flattenTree, isDraftPath, isImagePath, parentPath, remapPath, stripExtension } from './paths';
import { sampleArticle } from './sample';
import type { TreeEntry } from './types';

describe('safeFileName', () => {
  it.each([
    [' a:b ', 'a_b'],
    ['con.txt', '_con.txt'],
    ['CON', '_CON'],
    ['lpt9.md', '_lpt9.md'],
    ['console', 'console'],
    ['com10', 'com10'],
    ['...', '未命名'],
    ['', '未命名'],
    ['a\\b/c*d?e<f>g|h"i', 'a_b_c_d_e_f_g_h_i'],
    ['tab\there\nnew', 'tab_here_new'],
    ['many   inner \u3000 spaces', 'many inner spaces'],
    ['..hidden', 'hidden'],
    ['trailing. . ', 'trailing'],
  ])('%j gives %j', (input, expected) => {
    expect(safeFileName(input)).toBe(expected);
  });
});

describe('relativeTime', () => {
  const now = new Date(2026, 2, 10, 12, 0, 0).getTime();
  it.each([
    [now - 59_000, '刚刚'],
    [now + 5_000, '刚刚'],
    [now - 60_000, '1 分钟前'],
    [now - 59 * 60_000, '59 分钟前'],
    [now - 61 * 60_000, '1 小时前'],
    [now - 23 * 3_600_000, '23 小时前'],
    [now - 29 * 86_400_000, '29 天前'],
    [new Date(2026, 1, 8, 9, 0).getTime(), '2/8'],
  ])('%s gives %j', (time, expected) => {
    expect(relativeTime(time, now)).toBe(expected);
  });
});

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [5_500_000, '5.2 MB'],
  ])('%d bytes give %j', (bytes, expected) => {
    expect(formatSize(bytes)).toBe(expected);
  });
});

describe('path tests', () => {
  it.each([
    ['a/B.MD', 'md', true, false],
    ['a.b.Markdown', 'markdown', true, false],
    ['notes.txt', 'txt', true, false],
    ['x.JPEG', 'jpeg', false, true],
    ['images/x.avif', 'avif', false, true],
    ['x.tiff', 'tiff', false, false],
    ['.md', '', false, false],
    ['dir.v2/README', '', false, false],
  ])('%s: extension %j, draft %s, image %s', (path, ext, draft, image) => {
    expect(fileExtension(path)).toBe(ext);
    expect(isDraftPath(path)).toBe(draft);
    expect(isImagePath(path)).toBe(image);
  });

  it('names, parents and remapping', () => {
    expect(baseName('a/b/c.md')).toBe('c.md');
    expect(parentPath('a/b/c.md')).toBe('a/b');
    expect(parentPath('c.md')).toBe('');
    expect(stripExtension('a.tar.gz')).toBe('a.tar');
    expect(stripExtension('.gitignore')).toBe('.gitignore');
    expect(remapPath('a/b.md', 'a', 'z')).toBe('z/b.md');
    expect(remapPath('a', 'a', 'z')).toBe('z');
    expect(remapPath('ab/c.md', 'a', 'z')).toBe('ab/c.md');
  });

  it('flattens the tree depth-first into its files', () => {
    const file = (path: string): TreeEntry => ({
      name: baseName(path),
      path,
      isDir: false,
      size: 1,
      updatedAt: 1,
      children: null,
    });
    const dir = (path: string, children: TreeEntry[]): TreeEntry => ({ ...file(path), isDir: true, children });
    const tree = [dir('a', [dir('a/b', [file('a/b/1.md')]), file('a/2.md')]), dir('empty', []), file('3.md')];
    expect(flattenTree(tree).map((e) => e.path)).toEqual(['a/b/1.md', 'a/2.md', '3.md']);
  });
});

describe('sampleArticle', () => {
  it('follows the outline of the first-run draft', () => {
    const lines = sampleArticle.split('\n');
    expect(lines[0]).toBe('# AI 时代，我们如何保留自己的生活');
    expect(sampleArticle.endsWith('\n')).toBe(true);
    const headings = lines.filter((l) => /^#{2,3} /.test(l));
    expect(headings).toEqual([
      '## 一、先拥抱变化',
      '## 二、再守住几样东西',
      '### 1. 保留独处和思考',
      '### 2. 保留真实的关系',
      '### 3. 保留动手的能力',
      '## 三、给自己的行动清单',
      '### 记录一件真实的小事',
    ]);
    expect(lines).toContain('> [!tip] 一个小方法');
    expect(lines.filter((l) => /^- \[x\] /.test(l))).toHaveLength(2);
    expect(lines.filter((l) => /^- \[ \] /.test(l))).toHaveLength(2);
    expect(lines).toContain('| 事情 | 可以交给 AI | 必须自己保留 |');
    expect(sampleArticle).toContain('**拖入编辑器**');
    expect(sampleArticle).toContain('⌘V / Ctrl+V');
    expect(lines).toContain('---');
    const filled = lines.filter((l) => l !== '');
    expect(filled[filled.length - 1]).toMatch(/^\*[^*].*\*$/);
  });
});

describe('native dialogs', () => {
  it('confirmDanger asks in a warning box and is true only when confirmed', async () => {
    shell.messageDialog.mockResolvedValueOnce(true).mockResolvedValueOnce(false);
    expect(await confirmDanger('删除「a.md」？')).toBe(true);
    expect(await confirmDanger('删除「a.md」？')).toBe(false);
    expect(shell.messageDialog).toHaveBeenCalledWith('删除「a.md」？', {
      kind: 'warning',
      buttons: 'okCancel',
      okLabel: '删除',
      cancelLabel: '取消',
    });
  });

  it('saveFileAs writes the bytes where the user chose, and nothing when cancelled', async () => {
    const blob = new Blob([new Uint8Array([0, 127, 128, 255])]);
    shell.saveDialog.mockResolvedValueOnce(null);
    expect(await saveFileAs('长图.png', blob)).toBe(false);
    expect(shell.invokeCommand).not.toHaveBeenCalled();

    shell.saveDialog.mockResolvedValueOnce('/tmp/out.png');
    shell.invokeCommand.mockResolvedValueOnce(null);
    expect(await saveFileAs('长图.png', blob)).toBe(true);
    expect(shell.saveDialog).toHaveBeenLastCalledWith({ defaultPath: '长图.png' });
    expect(shell.invokeCommand).toHaveBeenCalledWith('file_save', { path: '/tmp/out.png', bytes: [0, 127, 128, 255] });

    shell.saveDialog.mockResolvedValueOnce('/ro/out.png');
    shell.invokeCommand.mockRejectedValueOnce('写不了文件：Permission denied (os error 13)');
    await expect(saveFileAs('x.png', blob)).rejects.toBe('写不了文件：Permission denied (os error 13)');
  });
});
