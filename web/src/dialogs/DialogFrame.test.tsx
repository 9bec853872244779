import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { DialogFrame, type DialogFrameProps } from './DialogFrame';
import { FormMessage } from './parts';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let mount: Root;
let onClose: Mock<() => void>;

function show(props: Partial<DialogFrameProps> = {}) {
  act(() =>
    mount.render(
      <DialogFrame
        open
        label="推送到草稿箱"
        title="推草稿"
        onClose={onClose}
        footer={
          <>
            <FormMessage kind="error">{'第一行\n第二行'}</FormMessage>
            <button type="button">取消</button>
            <button type="button">推送</button>
          </>
        }
        {...props}
      >
        <input id="inside" />
      </DialogFrame>,
    ),
  );
}

const backdrop = () => document.querySelector('.modal-backdrop') as HTMLElement;
const dialog = () => document.querySelector('.modal') as HTMLElement;
const press = (target: Element) =>
  act(() => {
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    target.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0 }));
  });
const escape = () => act(() => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));

beforeEach(() => {
  onClose = vi.fn<() => void>();
  mount = createRoot(document.createElement('div'));
});

afterEach(() => {
  act(() => mount.unmount());
});

describe('DialogFrame', () => {
  it('draws nothing while closed', () => {
    show({ open: false });
    expect(backdrop()).toBeNull();
  });

  it('is a labelled modal dialog with a head, a body and a footer', () => {
    show({ wide: true });
    expect(dialog().getAttribute('role')).toBe('dialog');
    expect(dialog().getAttribute('aria-modal')).toBe('true');
    expect(dialog().getAttribute('aria-label')).toBe('推送到草稿箱');
    expect(dialog().className).toBe('modal wide');
    expect(dialog().querySelector('.modal-head h2')!.textContent).toBe('推草稿');
    expect(dialog().querySelector('.modal-close')!.getAttribute('aria-label')).toBe('关闭');
    expect(dialog().querySelector('.modal-body #inside')).not.toBeNull();
    expect(dialog().querySelector('.modal-foot .form-error')!.textContent).toBe('第一行\n第二行');
  });

  it('closes on the close button, a press on the backdrop and Escape', () => {
    show();
    act(() => (dialog().querySelector('.modal-close') as HTMLButtonElement).click());
    press(backdrop());
    escape();
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('a press that starts inside the dialog does not close it', () => {
    show();
    act(() => {
      dialog()
        .querySelector('#inside')!
        .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
      backdrop().dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0 }));
      backdrop().dispatchEvent(new MouseEvent('click', { bubbles: true, button: 0 }));
    });
    expect(onClose).not.toHaveBeenCalled();
  });

  it('while busy, nothing closes it', () => {
    show({ busy: true });
    act(() => (dialog().querySelector('.modal-close') as HTMLButtonElement).click());
    press(backdrop());
    escape();
    expect(onClose).not.toHaveBeenCalled();
    show({ busy: false });
    escape();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a dialog may refuse Escape and still close otherwise', () => {
    show({ closeOnEscape: false });
    escape();
    expect(onClose).not.toHaveBeenCalled();
    press(backdrop());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stops listening for Escape once closed', () => {
    show();
    show({ open: false });
    escape();
    expect(onClose).not.toHaveBeenCalled();
  });
});
