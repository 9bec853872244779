import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MarkdownGuideDialog } from './MarkdownGuideDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let mount: Root;
const onClose = vi.fn();
beforeEach(() => {
  onClose.mockReset();
  mount = createRoot(document.createElement('div'));
});
afterEach(() => act(() => mount.unmount()));

it('lists the seven examples in order, stays open on Escape and closes from the backdrop or its button', () => {
  act(() => mount.render(<MarkdownGuideDialog open={false} onClose={onClose} />));
  expect(document.querySelector('.modal')).toBeNull();
  act(() => mount.render(<MarkdownGuideDialog open onClose={onClose} />));

  const dialog = document.querySelector('.modal.markdown-guide')!;
  expect(dialog.getAttribute('aria-label')).toBe('Markdown 语法说明');
  // The frame's own body is the guide's scrolling body, holding the note, the grid and the hints.
  const body = dialog.querySelector('.modal-body')!;
  expect(body.classList.contains('markdown-guide-body')).toBe(true);
  expect([...body.children].map((el) => el.className)).toEqual(['form-note', 'markdown-guide-grid', 'markdown-guide-tips']);
  const titles = [...dialog.querySelectorAll('.markdown-example h3')].map((h) => h.textContent);
  expect(titles).toEqual(['标题', '强调', '链接与图片', '列表', '引用', '代码', '表格']);
  expect(dialog.querySelectorAll('.markdown-example pre')[3].textContent).toBe('- 项目一\n- 项目二\n  - 子项目');
  expect(dialog.querySelectorAll('.markdown-example pre')[5].textContent).toBe('`行内代码`\n```\n代码块\n```');
  expect(dialog.querySelectorAll('.markdown-guide-tips li')).toHaveLength(3);

  act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
  expect(onClose).not.toHaveBeenCalled();
  act(() => void dialog.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })));
  expect(onClose).not.toHaveBeenCalled();
  const backdrop = document.querySelector('.modal-backdrop')!;
  act(() => void backdrop.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })));
  expect(onClose).toHaveBeenCalledTimes(1);
  act(() => [...dialog.querySelectorAll('button')].find((b) => b.textContent === '知道了')!.click());
  expect(onClose).toHaveBeenCalledTimes(2);
});
