// Builders of the small records the parsers return.
import { TEXTS } from './texts';
import type { AgentLine, StreamStep, ToolAct } from './types';

/** The step of an event that contributes nothing. A new object each time: callers may extend it. */
export function emptyStep(): StreamStep {
  return { beats: [] };
}

export function noteLine(text: string, bad = false): AgentLine {
  return bad ? { role: 'note', text, bad: true } : { role: 'note', text };
}

export function toolLine(act: ToolAct, verb: string, text: string, bad = false, ref?: string): AgentLine {
  const line: AgentLine = { role: 'tool', act, verb, text };
  if (bad) line.bad = true;
  if (ref !== undefined) line.ref = ref;
  return line;
}

export function noteStep(text: string, bad = false): StreamStep {
  return { beats: [noteLine(text, bad)] };
}

/** "working", or "working · a · b" with the non-empty details. */
export function workingText(details: (string | undefined)[]): string {
  const shown = details.filter((d): d is string => !!d);
  return [TEXTS.working, ...shown].join(TEXTS.detailSeparator);
}
