// codex `exec --json` lines: the current `{type, item}` events and the older `{msg}` form.
import { filledText, isObject, member, shownText, textMember } from './json';
import { emptyStep, noteStep, toolLine, workingText } from './steps';
import { TEXTS } from './texts';
import { clipText, errorMessage, hideWorkspace, unwrapShell, workspaceRelative } from './textHelpers';
import type { AgentLine, StreamStep } from './types';

function errorNote(m: unknown, fallback: string, bad = true): StreamStep {
  return noteStep(clipText(errorMessage(shownText(member(m, 'message'))) || fallback, 160), bad);
}

// codex's stream error while it tries the request again: "Reconnecting... 2/5 (…)", or without a
// count while it waits for the network.
const RECONNECTING = /^Reconnecting\b/i;
const RETRY_COUNT = /^Reconnecting\W*(\d+)\s*\/\s*(\d+)/i;

/** A stream error: progress while codex retries, else a failure (the turn goes on). */
function streamErrorStep(m: unknown): StreamStep {
  const message = shownText(member(m, 'message'));
  if (!RECONNECTING.test(message)) return errorNote(m, TEXTS.genericError);
  const count = RETRY_COUNT.exec(message);
  return { beats: [], retry: count ? { attempt: Number(count[1]), max: Number(count[2]) } : {} };
}

// An item that ended this way did not do what it set out to.
const FAILED_STATUSES = new Set(['failed', 'declined']);

function itemFailed(item: unknown): boolean {
  return FAILED_STATUSES.has(textMember(item, 'status') ?? '');
}

function sealStep(text: string | undefined): StreamStep {
  const trimmed = text?.trim();
  return trimmed ? { beats: [], seal: trimmed } : emptyStep();
}

function beatStep(line: AgentLine): StreamStep {
  return { beats: [line] };
}

/** Changed paths as one tool line; nothing when no path is named. */
function editStep(dir: string, paths: string[], bad = false, ref?: string): StreamStep {
  if (paths.length === 0) return emptyStep();
  const text = paths.map((p) => workspaceRelative(dir, p)).join(TEXTS.listSeparator);
  return beatStep(toolLine('edit', TEXTS.editVerb, text, bad, ref));
}

function commandText(command: unknown): string {
  return Array.isArray(command) ? command.map(shownText).join(' ') : shownText(command);
}

/** The tool line of an item that acts (a command, an edit, a call); null for any other item. */
function itemToolLine(dir: string, item: unknown): AgentLine | null {
  const ref = filledText(item, 'id');
  const failed = itemFailed(item);
  switch (textMember(item, 'type')) {
    case 'command_execution': {
      let text = clipText(hideWorkspace(dir, unwrapShell(commandText(member(item, 'command')))), 160);
      const code = member(item, 'exit_code');
      const exited = typeof code === 'number' && code !== 0;
      if (exited) text += TEXTS.exitSuffix(code);
      return toolLine('run', TEXTS.shellVerb, text, exited || failed, ref);
    }
    case 'file_change': {
      const changes = member(item, 'changes');
      const paths = Array.isArray(changes) ? changes.map((c) => textMember(c, 'path')) : [];
      const step = editStep(
        dir,
        paths.filter((p): p is string => p !== undefined),
        failed,
        ref,
      );
      return step.beats[0] ?? null;
    }
    case 'mcp_tool_call':
      return toolLine('mcp', filledText(item, 'server') ?? TEXTS.defaultMcpServer, textMember(item, 'tool') ?? '', failed, ref);
    case 'web_search':
      return toolLine('web', TEXTS.searchVerb, clipText(shownText(member(item, 'query')), 120), failed, ref);
    default:
      return null;
  }
}

function completedItemStep(dir: string, item: unknown): StreamStep {
  switch (textMember(item, 'type')) {
    case 'agent_message':
      return sealStep(textMember(item, 'text'));
    case 'error':
      // An item, not the turn: codex reports it and carries on.
      return errorNote(item, TEXTS.genericError, false);
    default: {
      const line = itemToolLine(dir, item);
      return line ? beatStep(line) : emptyStep();
    }
  }
}

/** A step that has begun shows as running until its item completes in its place. */
function startedItemStep(dir: string, item: unknown): StreamStep {
  const line = itemToolLine(dir, item);
  if (!line || line.ref === undefined) return emptyStep();
  return beatStep({ ...line, running: true });
}

function currentFormStep(dir: string, m: unknown, type: string): StreamStep {
  switch (type) {
    case 'thread.started': {
      const step = noteStep(TEXTS.working);
      const id = filledText(m, 'thread_id');
      if (id !== undefined) step.sessionId = id;
      return step;
    }
    case 'turn.completed':
      return { beats: [], done: true };
    case 'turn.failed':
      return { ...errorNote(member(m, 'error'), TEXTS.turnFailed), done: true };
    case 'error':
      return streamErrorStep(m);
    case 'item.started': {
      const item = member(m, 'item');
      return isObject(item) ? startedItemStep(dir, item) : emptyStep();
    }
    case 'item.updated': {
      const item = member(m, 'item');
      const text = textMember(item, 'text');
      return textMember(item, 'type') === 'agent_message' && text !== undefined ? { beats: [], live: text } : emptyStep();
    }
    case 'item.completed': {
      const item = member(m, 'item');
      return isObject(item) ? completedItemStep(dir, item) : emptyStep();
    }
    default:
      return emptyStep();
  }
}

function olderFormStep(dir: string, msg: unknown): StreamStep {
  switch (textMember(msg, 'type')) {
    case 'agent_message':
      return sealStep(textMember(msg, 'message'));
    case 'exec_command_begin': {
      const text = clipText(hideWorkspace(dir, commandText(member(msg, 'command'))), 160);
      return beatStep(toolLine('run', TEXTS.shellVerb, text));
    }
    case 'patch_apply_begin': {
      const changes = member(msg, 'changes');
      return editStep(dir, isObject(changes) ? Object.keys(changes) : []);
    }
    case 'error':
      return errorNote(msg, TEXTS.genericError);
    case 'task_complete':
      return { beats: [], done: true };
    default:
      return emptyStep();
  }
}

export function parseCodexLine(dir: string, m: unknown): StreamStep {
  const msg = member(m, 'msg');
  if (msg !== undefined && msg !== null) return olderFormStep(dir, msg);
  const type = textMember(m, 'type');
  if (type !== undefined) return currentFormStep(dir, m, type);
  // The older form opens with a summary of the configuration.
  const model = textMember(m, 'model');
  if (model !== undefined) return noteStep(workingText([model, textMember(m, 'provider')]));
  return emptyStep();
}
