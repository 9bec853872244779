// One `agent:event` of a run to what it contributes to the conversation.
import { isObject, parseToolJson } from './json';
import { parseClaudeLine } from './claude';
import { parseCodexLine } from './codex';
import { emptyStep, noteStep } from './steps';
import { TEXTS } from './texts';
import { cleanStderr, clipText, stderrIsNotice } from './textHelpers';
import type { AgentEvent, StreamStep } from './types';

function exitStep(line: string): StreamStep {
  if (line === '0') return { beats: [], done: true };
  if (line === 'stopped') return { ...noteStep(TEXTS.stopped), done: true };
  return { ...noteStep(TEXTS.processExit(line), true), done: true };
}

function stdoutStep(dir: string, kind: string, line: string): StreamStep {
  let message: unknown;
  try {
    message = parseToolJson(line);
  } catch {
    return emptyStep();
  }
  if (!isObject(message)) return emptyStep();
  return kind === 'claude' ? parseClaudeLine(dir, message) : parseCodexLine(dir, message);
}

/** `dir` is the workspace folder, hidden from the paths and commands shown. */
export function parseAgentEvent(dir: string, event: AgentEvent): StreamStep {
  // The tools' output is outside input: whatever it holds, one line never stops the run's handling.
  try {
    switch (event.stream) {
      case 'exit':
        return exitStep(event.line);
      case 'stderr': {
        const text = cleanStderr(event.line);
        return text ? noteStep(clipText(text, 200), !stderrIsNotice(event.line)) : emptyStep();
      }
      case 'stdout':
        return stdoutStep(dir, event.kind, event.line);
      default:
        return emptyStep();
    }
  } catch {
    return emptyStep();
  }
}

/** Whether a payload has the shape of an `agent:event`. */
export function isAgentEvent(value: unknown): value is AgentEvent {
  return (
    isObject(value) &&
    typeof value.runId === 'string' &&
    typeof value.kind === 'string' &&
    typeof value.line === 'string' &&
    (value.stream === 'stdout' || value.stream === 'stderr' || value.stream === 'exit')
  );
}
