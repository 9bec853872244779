import { describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({
  invokeCommand: vi.fn(),
  messageDialog: vi.fn(),
  saveDialog: vi.fn(),
}));
vi.mock('../shell', () => shell);

import { confirmDanger, saveFileAs } from './nativeDialogs';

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
