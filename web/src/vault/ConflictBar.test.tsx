import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { ConflictBar } from './ConflictBar';
import type { Draft, DraftConflict } from './types';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement;

function render(conflicts: Record<string, DraftConflict>, drafts: Draft[]) {
  const onTakeDisk = vi.fn();
  const onKeepMine = vi.fn();
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root!.render(<ConflictBar {...{ conflicts, drafts, onTakeDisk, onKeepMine }} />));
  return { onTakeDisk, onKeepMine };
}

afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
  root = null;
});

const conflict = (id: string): DraftConflict => ({ id, diskContent: 'disk', diskUpdatedAt: 5 });

describe('ConflictBar', () => {
  it('shows nothing without a conflict', () => {
    render({}, []);
    expect(host.innerHTML).toBe('');
  });

  it('names each draft, in the order the conflicts arose, and resolves the row it is in', () => {
    const drafts: Draft[] = [{ id: 'b.md', name: '周报', content: '', updatedAt: 1 }];
    const { onTakeDisk, onKeepMine } = render({ 'b.md': conflict('b.md'), 'gone.md': conflict('gone.md') }, drafts);
    const rows = [...host.querySelectorAll('.conflict-row')];
    expect(rows.map((r) => r.querySelector('.conflict-text')!.textContent)).toEqual([
      '「周报」在工作区里被改过了，你这边也有没保存的修改',
      '「gone.md」在工作区里被改过了，你这边也有没保存的修改',
    ]);
    const [keep, take] = [...rows[1].querySelectorAll('button')];
    expect([keep.textContent, keep.className, take.textContent, take.className]).toEqual([
      '保留我的',
      'btn primary',
      '用磁盘上的',
      'btn',
    ]);
    act(() => keep.click());
    act(() => take.click());
    expect(onKeepMine).toHaveBeenCalledWith('gone.md');
    expect(onTakeDisk).toHaveBeenCalledWith('gone.md');
  });
});
