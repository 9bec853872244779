// Small text transforms used to show the tools' output compactly.
import { filledText, member } from './json';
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

// `bash -lc …`, `/bin/zsh -c …` and the like: a shell, its -c flag and one word to the end.
const SHELL_WRAPPER = /^\S*sh\s+-l?c\s+/;
// Outside quotes, these would make the shell do more than take the word as it is written.
const UNQUOTED_SPECIAL = new Set([...'|&;<>()$`*?[]{}~#!']);
// Inside double quotes a backslash escapes only these; before anything else it stays.
const DOUBLE_QUOTE_ESCAPES = new Set(['$', '`', '"', '\\', '\n']);

/**
 * The text of a single shell word reaching to the end of `text`, as the shell would read it:
 * '…' taken literally, "…" with its backslash escapes, bare characters with their backslashes.
 * Null when the text is not one such word, or when reading it would need an expansion.
 */
export function readShellWord(text: string): string | null {
  let word = '';
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) return null;
      word += text.slice(i + 1, end);
      i = end + 1;
    } else if (c === '"') {
      i += 1;
      for (;;) {
        if (i >= text.length) return null;
        const d = text[i];
        if (d === '"') break;
        if (d === '$' || d === '`') return null;
        if (d === '\\' && i + 1 < text.length && DOUBLE_QUOTE_ESCAPES.has(text[i + 1])) {
          if (text[i + 1] !== '\n') word += text[i + 1];
          i += 2;
        } else {
          word += d;
          i += 1;
        }
      }
      i += 1;
    } else if (c === '\\') {
      if (i + 1 >= text.length) return null;
      if (text[i + 1] !== '\n') word += text[i + 1];
      i += 2;
    } else if (/\s/.test(c) || UNQUOTED_SPECIAL.has(c)) {
      return null;
    } else {
      word += c;
      i += 1;
    }
  }
  return word === '' ? null : word;
}

/** The inner command of a shell wrapper; any other command unchanged. */
export function unwrapShell(command: string): string {
  const wrapper = SHELL_WRAPPER.exec(command);
  if (!wrapper) return command;
  return readShellWord(command.slice(wrapper[0].length).trimEnd()) ?? command;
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

const NOTICE_LEVEL = /^\d{4}-\d{2}-\d{2}T[\d:.]+Z\s+(?:WARN|INFO|DEBUG|TRACE)\s/;
// claude's own diagnostics, such as "[claude-code:unrecognized_model] {…}": it goes on after them.
const CLAUDE_DIAGNOSTIC = /^\[claude-code:[\w.-]+\]/;

/** Whether a standard-error line is a warning the run survives rather than a failure. */
export function stderrIsNotice(line: string): boolean {
  return NOTICE_LEVEL.test(line) || CLAUDE_DIAGNOSTIC.test(line.trim());
}

/** Lines that differ only in paths and numbers share a key, so they are shown once. */
export function stderrKey(line: string): string {
  return line.replace(/\/[^\s:]+/g, ELLIPSIS).replace(/\d+/g, '#');
}

function bodyMessage(body: string): string | undefined {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return undefined;
  }
  const error = member(parsed, 'error');
  return filledText(error, 'message') ?? filledText(parsed, 'message') ?? (typeof error === 'string' ? error : undefined);
}

/**
 * An API error whose text is the service's JSON answer ({"error":{"message":…}}), alone or after
 * a status prefix, reads as the message inside it; any other text is unchanged.
 */
export function errorMessage(text: string): string {
  const start = text.indexOf('{');
  if (start < 0 || !text.trimEnd().endsWith('}')) return text;
  const inner = bodyMessage(text.slice(start));
  if (inner === undefined) return text;
  const prefix = text.slice(0, start).trim();
  return prefix ? `${prefix} ${inner}` : inner;
}
