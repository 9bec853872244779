export { invokeCommand, listenEvent } from './invoke';
export { insideAppWindow } from './bridge';
export {
  openDialog,
  saveDialog,
  messageDialog,
  readClipboardText,
  openUrl,
  restartApp,
  appVersion,
  invokeFacility,
} from './facilities';
export type { DialogFilter, MessageKind, MessageButtons } from './facilities';
export { nativeFetch, NativeResponse } from './native_fetch';
export { base64ToBytes, bytesToBase64 } from './base64';
export type { NativeRequestInit } from './native_fetch';
