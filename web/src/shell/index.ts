export { invokeCommand, listenEvent } from './invoke';
export { insideAppWindow } from './bridge';
