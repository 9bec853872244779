// One small function per facility operation of the shell. Operation names are "<facility>|<op>";
// the shell checks each against the window's capability list before it runs.
import { shellBridge, NO_SHELL } from './bridge';

function facility<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = shellBridge();
  if (!bridge) return Promise.reject(NO_SHELL);
  return bridge.invoke(op, args) as Promise<T>;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** Choose a folder (or a file). Resolves to the chosen path, or null when cancelled. */
export function openDialog(opts: { directory?: boolean; title?: string; defaultPath?: string; filters?: DialogFilter[] } = {}) {
  return facility<string | null>('dialog|open', opts);
}

/** Choose where to save a file. Resolves to the chosen path, or null when cancelled. */
export function saveDialog(opts: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {}) {
  return facility<string | null>('dialog|save', opts);
}

export type MessageKind = 'info' | 'warning' | 'error';
export type MessageButtons = 'ok' | 'okCancel' | 'yesNo';

/**
 * A native message box. Resolves true for OK or Yes, false for Cancel, No or closing it.
 * `okLabel` and `cancelLabel` replace the system's button texts.
 */
export function messageDialog(
  message: string,
  opts: { title?: string; kind?: MessageKind; buttons?: MessageButtons; okLabel?: string; cancelLabel?: string } = {},
) {
  return facility<boolean>('dialog|message', { message, ...opts });
}

export function readClipboardText() {
  return facility<string>('clipboard|read_text');
}

/** Opens a URL with the system's handler (mailto, tel, http and https only). */
export function openUrl(url: string) {
  return facility<null>('opener|open_url', { url });
}

export function restartApp() {
  return facility<null>('process|restart');
}

export function appVersion() {
  return facility<string>('app|version');
}

export { facility as invokeFacility };
