// A claude tool call as one compact tool line.
import { textMember } from './json';
import { clipText, hideWorkspace, mcpToolLabel, workspaceRelative } from './textHelpers';
import type { AgentLine, ToolAct } from './types';

// A Map, so that a tool named like an Object member ("constructor") is just unknown.
const ACTS = new Map<string, ToolAct>([
  ['Bash', 'run'],
  ['BashOutput', 'run'],
  ['KillShell', 'run'],
  ['Read', 'read'],
  ['NotebookRead', 'read'],
  ['Write', 'edit'],
  ['Edit', 'edit'],
  ['MultiEdit', 'edit'],
  ['NotebookEdit', 'edit'],
  ['Glob', 'search'],
  ['Grep', 'search'],
  ['WebFetch', 'web'],
  ['WebSearch', 'web'],
  ['Task', 'task'],
  ['TodoWrite', 'task'],
]);

const PATH_KEYS = ['file_path', 'notebook_path', 'path'];
const TEXT_KEYS = ['command', 'pattern', 'description', 'prompt'];

function firstFilled(input: unknown, keys: string[]): string | undefined {
  for (const key of keys) {
    const v = textMember(input, key);
    if (v) return v;
  }
  return undefined;
}

function toolTarget(dir: string, input: unknown): string {
  const path = firstFilled(input, PATH_KEYS);
  if (path !== undefined) return workspaceRelative(dir, path);
  const text = firstFilled(input, TEXT_KEYS);
  if (text !== undefined) return clipText(hideWorkspace(dir, text), 160);
  return '';
}

export function toolBeat(dir: string, name: string, input: unknown): AgentLine {
  const act: ToolAct = name.startsWith('mcp__') ? 'mcp' : (ACTS.get(name) ?? 'other');
  const verb = act === 'mcp' ? mcpToolLabel(name) : name;
  return { role: 'tool', act, verb, text: toolTarget(dir, input) };
}
