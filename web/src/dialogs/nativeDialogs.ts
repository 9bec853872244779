// Native dialogs that several features share: a dangerous question and saving a file.
import { invokeCommand, messageDialog, saveDialog } from '../shell';

/** Asks a yes/no question in the platform's warning dialog; true only when `okLabel` is pressed. */
export async function confirmDanger(message: string, okLabel = '删除'): Promise<boolean> {
  return (await messageDialog(message, { kind: 'warning', buttons: 'okCancel', okLabel, cancelLabel: '取消' })) === true;
}

/** Shows the save dialog and writes the blob where the user chose; false when cancelled. */
export async function saveFileAs(defaultName: string, blob: Blob): Promise<boolean> {
  const path = await saveDialog({ defaultPath: defaultName });
  if (!path) return false;
  const bytes = Array.from(new Uint8Array(await blob.arrayBuffer()));
  await invokeCommand('file_save', { path, bytes });
  return true;
}
