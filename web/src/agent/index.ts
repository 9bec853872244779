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
  stderrIsNotice,
  errorMessage,
  readShellWord,
} from './textHelpers';
export { appendLines, markFailed, setCliId, settleLines, showReply, upsertLines } from './sessionLines';
export { createRunIntake, REPLY_FLUSH_MS } from './intake';
export type { IntakeHost, RunIntake } from './intake';
