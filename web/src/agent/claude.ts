// claude's `--output-format stream-json --include-partial-messages` lines.
import { filledText, isObject, member, shownText, textMember } from './json';
import { emptyStep, noteLine, noteStep, workingText } from './steps';
import { TEXTS } from './texts';
import { authLabel, clipText, errorMessage } from './textHelpers';
import { toolBeat } from './toolBeat';
import type { AgentLine, StreamStep } from './types';

// claude reports a failed request as a message of its own making, not the model's.
const SYNTHETIC_MODEL = '<synthetic>';

function failureNote(text: string): AgentLine {
  return noteLine(clipText(errorMessage(text), 160), true);
}

function resultStep(m: unknown): StreamStep {
  const step = emptyStep();
  if (member(m, 'is_error') === true) step.beats.push(failureNote(shownText(member(m, 'result')) || TEXTS.turnError));
  step.done = true;
  return step;
}

function initStep(m: unknown): StreamStep {
  const step = noteStep(workingText([authLabel(member(m, 'apiKeySource')), textMember(m, 'model')]));
  const id = filledText(m, 'session_id');
  if (id !== undefined) step.sessionId = id;
  return step;
}

function retryStep(m: unknown): StreamStep {
  const attempt = member(m, 'attempt');
  const max = member(m, 'max_retries');
  return {
    beats: [],
    retry: {
      ...(typeof attempt === 'number' ? { attempt } : {}),
      ...(typeof max === 'number' ? { max } : {}),
    },
  };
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

function isApiError(m: unknown): boolean {
  return member(m, 'is_api_error_message') === true || textMember(member(m, 'message'), 'model') === SYNTHETIC_MODEL;
}

function assistantStep(dir: string, m: unknown, content: unknown[]): StreamStep {
  const texts: string[] = [];
  const beats: AgentLine[] = [];
  for (const block of content) {
    const type = textMember(block, 'type');
    if (type === 'text') {
      const text = textMember(block, 'text')?.trim();
      if (text) texts.push(text);
    } else if (type === 'tool_use') {
      const input = member(block, 'input');
      const beat = toolBeat(dir, filledText(block, 'name') ?? TEXTS.defaultToolName, isObject(input) ? input : {});
      const id = filledText(block, 'id');
      beats.push(id === undefined ? beat : { ...beat, ref: id });
    }
  }
  // A failed request is not a reply: its text is the failure, shown once with the result that follows.
  if (isApiError(m)) return texts.length > 0 ? { beats: [...beats, failureNote(texts.join('\n\n'))] } : { beats };
  const step: StreamStep = { beats };
  if (texts.length > 0) step.seal = texts.join('\n\n');
  return step;
}

/** The tool calls whose results came back as errors. */
function toolResultsStep(content: unknown[]): StreamStep {
  const failed = content
    .filter((block) => textMember(block, 'type') === 'tool_result' && member(block, 'is_error') === true)
    .map((block) => filledText(block, 'tool_use_id'))
    .filter((id): id is string => id !== undefined);
  return failed.length > 0 ? { beats: [], failed } : emptyStep();
}

export function parseClaudeLine(dir: string, m: unknown): StreamStep {
  const type = textMember(m, 'type');
  if (type === 'result' || typeof member(m, 'is_error') === 'boolean') return resultStep(m);
  if (type === 'system' && textMember(m, 'subtype') === 'init') return initStep(m);
  if (type === 'system' && textMember(m, 'subtype') === 'api_retry') return retryStep(m);
  if (type === 'stream_event') return streamEventStep(m);
  const content = member(member(m, 'message'), 'content');
  if (type === 'assistant' && Array.isArray(content)) return assistantStep(dir, m, content);
  if (type === 'user' && Array.isArray(content)) return toolResultsStep(content);
  return emptyStep();
}
