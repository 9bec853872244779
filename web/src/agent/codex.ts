// codex `exec --json` lines: the current `{type, item}` events and the older `{msg}` form.
import { filledText, isObject, member, shownText, textMember } from './json';
import { emptyStep, noteStep, toolLine, workingText } from './steps';
import { TEXTS } from './texts';
import { clipText, hideWorkspace, unwrapShell, workspaceRelative } from './textHelpers';
import type { AgentLine, StreamStep } from './types';

function errorNote(m: unknown, fallback: string): StreamStep {
  return noteStep(clipText(shownText(member(m, 'message')) || fallback, 160), true);
}

function sealStep(text: string | undefined): StreamStep {
  const trimmed = text?.trim();
  return trimmed ? { beats: [], seal: trimmed } : emptyStep();
}

function beatStep(line: AgentLine): StreamStep {
  return { beats: [line] };
}

/** Changed paths as one tool line; nothing when no path is named. */
function editStep(dir: string, paths: string[]): StreamStep {
  if (paths.length === 0) return emptyStep();
  const text = paths.map((p) => workspaceRelative(dir, p)).join(TEXTS.listSeparator);
  return beatStep(toolLine('edit', TEXTS.editVerb, text));
}

function commandText(command: unknown): string {
  return Array.isArray(command) ? command.map(shownText).join(' ') : shownText(command);
}

function completedItemStep(dir: string, item: unknown): StreamStep {
  switch (textMember(item, 'type')) {
    case 'agent_message':
      return sealStep(textMember(item, 'text'));
    case 'command_execution': {
      let text = clipText(hideWorkspace(dir, unwrapShell(commandText(member(item, 'command')))), 160);
      const code = member(item, 'exit_code');
      const failed = typeof code === 'number' && code !== 0;
      if (failed) text += TEXTS.exitSuffix(code);
      return beatStep(toolLine('run', TEXTS.shellVerb, text, failed));
    }
    case 'file_change': {
      const changes = member(item, 'changes');
      const paths = Array.isArray(changes) ? changes.map((c) => textMember(c, 'path')) : [];
      return editStep(
        dir,
        paths.filter((p): p is string => p !== undefined),
      );
    }
    case 'mcp_tool_call':
      return beatStep(toolLine('mcp', filledText(item, 'server') ?? TEXTS.defaultMcpServer, textMember(item, 'tool') ?? ''));
    case 'web_search':
      return beatStep(toolLine('web', TEXTS.searchVerb, clipText(shownText(member(item, 'query')), 120)));
    case 'error':
      return errorNote(item, TEXTS.genericError);
    default:
      return emptyStep();
  }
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
      return errorNote(m, TEXTS.genericError);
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
