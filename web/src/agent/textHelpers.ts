// Small text transforms used to show the tools' output compactly.
import { AUTH_LABELS } from './texts';

const ELLIPSIS = '…';

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/** Cuts to at most `max` UTF-16 code units without splitting a surrogate pair. */
export function cutUnits(text: string, max: number): string {
  if (text.length <= max) return text;
  // A lone half of a pair is not valid Unicode: the native JSON reader would refuse the
  // whole sessions list that holds it.
  const end = max > 0 && isHighSurrogate(text.charCodeAt(max - 1)) ? max - 1 : max;
  return text.slice(0, end);
}

/** Collapses white space, trims, and cuts to `max` code units with an ellipsis. */
export function clipText(text: string, max = 76): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length > max ? cutUnits(flat, max) + ELLIPSIS : flat;
}

/** A path inside the workspace, relative to it; any other path unchanged. */
export function workspaceRelative(dir: string, path: string): string {
  if (!path) return '';
  if (dir && path.startsWith(dir + '/')) return path.slice(dir.length + 1);
  return path;
}

/** Removes the workspace folder from a command or pattern, so it reads relative to it. */
export function hideWorkspace(dir: string, text: string): string {
  if (!dir) return text;
  return text
    .split(dir + '/')
    .join('')
    .split(dir)
    .join('.');
}

// `bash -lc '…'`, `/bin/zsh -c '…'` and the like, quoted to the end.
const SHELL_WRAPPED = /^\S*sh\s+-l?c\s+'([\s\S]*)'$/;

/** The inner command of a shell wrapper; any other command unchanged. */
export function unwrapShell(command: string): string {
  const m = SHELL_WRAPPED.exec(command);
  return m ? m[1] : command;
}

/** "mcp__server__tool" reads as "server · tool". */
export function mcpToolLabel(name: string): string {
  const parts = name.split('__').filter((p) => p !== '');
  if (parts.length <= 1) return name;
  return `${parts[1]} · ${parts.slice(2).join(' ')}`.trim();
}

/** How claude is signed in, from its init message's apiKeySource. */
export function authLabel(source: unknown): string {
  if (typeof source !== 'string' || source === '') return '';
  if (source === 'none') return AUTH_LABELS.subscription;
  if (source === 'ANTHROPIC_API_KEY' || source === 'ANTHROPIC_AUTH_TOKEN') return AUTH_LABELS.apiKey;
  return AUTH_LABELS.apiKeyWith(source);
}

const LOG_PREFIX = /^\d{4}-\d{2}-\d{2}T[\d:.]+Z\s+(?:ERROR|WARN|INFO|DEBUG|TRACE)\s+[\w:]+:\s*/;
const STDIN_CHATTER = 'Reading additional input from stdin';

/** A standard-error line without its log prefix; empty when there is nothing worth showing. */
export function cleanStderr(line: string): string {
  const text = line.replace(LOG_PREFIX, '').trim();
  return text.startsWith(STDIN_CHATTER) ? '' : text;
}

/** Lines that differ only in paths and numbers share a key, so they are shown once. */
export function stderrKey(line: string): string {
  return line.replace(/\/[^\s:]+/g, ELLIPSIS).replace(/\d+/g, '#');
}
