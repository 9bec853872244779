export * from './types';
export * from './commands';
export { parseAgentEvent, isAgentEvent } from './event';
export { parseClaudeLine } from './claude';
export { parseCodexLine } from './codex';
export { toolBeat } from './toolBeat';
export { explainRunError } from './runError';
export {
  clipText,
  workspaceRelative,
  hideWorkspace,
  unwrapShell,
  mcpToolLabel,
  authLabel,
  cleanStderr,
  stderrKey,
} from './textHelpers';
export { appendLines, setCliId, showReply } from './sessionLines';
export { createRunIntake, REPLY_FLUSH_MS } from './intake';
export type { IntakeHost, RunIntake } from './intake';
