import { describe, expect, it } from 'vitest';
import { baseName, fileExtension, flattenTree, isDraftPath, isImagePath, parentPath, remapPath, stripExtension } from './paths';
import { sampleArticle } from './sample';
import type { TreeEntry } from './types';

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
