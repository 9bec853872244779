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
  startWindowDrag,
  toggleMaximize,
  invokeFacility,
} from './facilities';
export type { DialogFilter, MessageKind, MessageButtons } from './facilities';
export { nativeFetch, NativeResponse } from './native_fetch';
export type { NativeRequestInit } from './native_fetch';
