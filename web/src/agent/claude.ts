// claude's `--output-format stream-json --include-partial-messages` lines.
import { filledText, isObject, member, shownText, textMember } from './json';
import { emptyStep, noteLine, noteStep, workingText } from './steps';
import { TEXTS } from './texts';
import { authLabel, clipText } from './textHelpers';
import { toolBeat } from './toolBeat';
import type { AgentLine, StreamStep } from './types';

function resultStep(m: unknown): StreamStep {
  const step = emptyStep();
  if (member(m, 'is_error') === true) {
    step.beats.push(noteLine(clipText(shownText(member(m, 'result')) || TEXTS.turnError, 160), true));
  }
  step.done = true;
  return step;
}

function initStep(m: unknown): StreamStep {
  const step = noteStep(workingText([authLabel(member(m, 'apiKeySource')), textMember(m, 'model')]));
  const id = filledText(m, 'session_id');
  if (id !== undefined) step.sessionId = id;
  return step;
}

function streamEventStep(m: unknown): StreamStep {
  const event = member(m, 'event');
  const delta = member(event, 'delta');
  if (textMember(event, 'type') !== 'content_block_delta' || textMember(delta, 'type') !== 'text_delta') {
    return emptyStep();
  }
  const text = textMember(delta, 'text');
  return text ? { beats: [], delta: text } : emptyStep();
}

function assistantStep(dir: string, content: unknown[]): StreamStep {
  const texts: string[] = [];
  const beats: AgentLine[] = [];
  for (const block of content) {
    const type = textMember(block, 'type');
    if (type === 'text') {
      const text = textMember(block, 'text')?.trim();
      if (text) texts.push(text);
    } else if (type === 'tool_use') {
      const input = member(block, 'input');
      beats.push(toolBeat(dir, filledText(block, 'name') ?? TEXTS.defaultToolName, isObject(input) ? input : {}));
    }
  }
  const step: StreamStep = { beats };
  if (texts.length > 0) step.seal = texts.join('\n\n');
  return step;
}

export function parseClaudeLine(dir: string, m: unknown): StreamStep {
  const type = textMember(m, 'type');
  if (type === 'result' || typeof member(m, 'is_error') === 'boolean') return resultStep(m);
  if (type === 'system' && textMember(m, 'subtype') === 'init') return initStep(m);
  if (type === 'stream_event') return streamEventStep(m);
  if (type === 'assistant') {
    const content = member(member(m, 'message'), 'content');
    if (Array.isArray(content)) return assistantStep(dir, content);
  }
  return emptyStep();
}
