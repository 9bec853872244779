import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';

vi.mock('../shell', () => ({
  invokeCommand: vi.fn(async () => null),
  readClipboardText: vi.fn(async () => ''),
}));

const { invokeCommand, readClipboardText } = await import('../shell');
const { loadAppConfig } = await import('../common');
const { ImportDialog } = await import('./ImportDialog');
const { setReaderWithImages } = await import('./readerSettings');
type Props = import('./ImportDialog').ImportDialogProps;

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let mount: Root;
let props: Props;

beforeAll(() => loadAppConfig());
beforeEach(() => {
  mount = createRoot(document.body.appendChild(document.createElement('div')));
  props = { open: true, onClose: vi.fn(), parent: '', onImport: vi.fn(async () => {}) };
});
afterEach(() => {
  act(() => mount.unmount());
  document.body.innerHTML = '';
});

async function show(patch: Partial<Props> = {}) {
  props = { ...props, ...patch };
  await act(async () => mount.render(<ImportDialog {...props} />));
}

const field = () => document.querySelector('.modal input[type="text"]') as HTMLInputElement;
const checkbox = () => document.querySelector('.modal input[type="checkbox"]') as HTMLInputElement;
const button = (text: string) =>
  Array.from(document.querySelectorAll<HTMLButtonElement>('.modal-foot button')).find((b) => b.textContent?.includes(text))!;
const footerText = () => document.querySelector('.modal-foot')!.textContent;

function type(text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(field(), text);
    field().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function key(target: EventTarget, name: string) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
  });
}

describe('ImportDialog', () => {
  it('takes an address from the clipboard, focused and selected, and keeps the last one otherwise', async () => {
    vi.mocked(readClipboardText).mockResolvedValueOnce('  example.com/post  ');
    await show();
    expect(field().value).toBe('example.com/post');
    expect(document.activeElement).toBe(field());
    expect([field().selectionStart, field().selectionEnd]).toEqual([0, 16]);

    await show({ open: false });
    vi.mocked(readClipboardText).mockResolvedValueOnce('localhost:3000');
    await show({ open: true });
    expect(field().value).toBe('example.com/post');

    await show({ open: false });
    vi.mocked(readClipboardText).mockRejectedValueOnce(new Error('no clipboard'));
    await show({ open: true });
    expect(document.activeElement).toBe(field());
  });

  it('enables the import only for an accepted address, and names the target folder', async () => {
    await show({ parent: 'notes/web' });
    expect(document.querySelector('.form-note code')?.textContent).toBe('notes/web/');
    for (const [text, ok] of [
      ['localhost:3000', false],
      ['http://intranet/x', false],
      ['ftp://example.com/a', false],
      ['mailto:a@b.com', false],
      ['example.com/a', true],
    ] as const) {
      type(text);
      expect(button('抓取并新建草稿').disabled).toBe(!ok);
    }
    await show({ parent: '' });
    expect(document.querySelector('.form-note')?.textContent).toContain('存成工作区根目录下的一篇新草稿');
  });

  it('stores the images choice at once', async () => {
    await show();
    expect(checkbox().checked).toBe(true);
    act(() => checkbox().click());
    expect(checkbox().checked).toBe(false);
    expect(invokeCommand).toHaveBeenCalledWith('config_write', { key: 'reader-with-images', value: 'off' });
  });

  it('runs the import on Enter, refuses to close while busy, and shows a failure in the footer', async () => {
    let finish!: (err?: Error) => void;
    let progress!: (text: string) => void;
    props.onImport = vi.fn(
      (_url: string, _images: boolean, setProgress: (text: string) => void) =>
        new Promise<void>((resolve, reject) => {
          progress = setProgress;
          finish = (err) => (err ? reject(err) : resolve());
        }),
    );
    setReaderWithImages(false);
    await show();
    type(' example.com/a ');
    key(field(), 'Enter');
    expect(props.onImport).toHaveBeenCalledWith('https://example.com/a', false, expect.any(Function));
    expect(footerText()).toContain('正在抓取正文…');
    expect(button('导入中…').disabled).toBe(true);
    expect(button('取消').disabled).toBe(true);
    expect(field().disabled).toBe(true);
    act(() => progress('正在存图 1/3…'));
    expect(footerText()).toContain('正在存图 1/3…');
    key(document, 'Escape');
    expect(props.onClose).not.toHaveBeenCalled();

    await act(async () => finish(new Error('这个页面拒绝被抓取。')));
    expect(document.querySelector('.form-error')?.textContent).toBe('这个页面拒绝被抓取。');
    expect(footerText()).not.toContain('正在存图');
    expect(props.onClose).not.toHaveBeenCalled();
    type('example.com/b');
    expect(document.querySelector('.form-error')).toBeNull();

    act(() => button('抓取并新建草稿').click());
    await act(async () => finish());
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(field().value).toBe('');
  });
});
