// Records shared by the agent commands, the stream parsers and the panel.

export type AgentKind = 'claude' | 'codex';

/** Both tools, in the order they are listed everywhere. */
export const AGENT_KINDS: readonly AgentKind[] = ['claude', 'codex'];

export interface AgentProbe {
  kind: AgentKind;
  /** The executable's path, or null when the tool was not found. */
  bin: string | null;
  /** "设置", "PATH", "常见位置", or "" when not found. */
  source: string;
}

export interface ModelEntry {
  id: string;
  label: string;
}

export interface AgentModels {
  models: ModelEntry[];
  /** The model the tool itself is configured with. */
  current: string | null;
}

export type AgentRole = 'you' | 'agent' | 'note' | 'tool';

export type ToolAct = 'run' | 'read' | 'edit' | 'search' | 'web' | 'task' | 'mcp' | 'other';

export interface AgentLine {
  role: AgentRole;
  /** For a tool line: its target (a path, command, query…). */
  text: string;
  /** Tool lines only. */
  act?: ToolAct;
  /** Tool lines only: the tool or action name shown before the target. */
  verb?: string;
  /** Failure notes and failed tool actions. */
  bad?: boolean;
  /** A step that has started and not yet finished (a command still running). */
  running?: boolean;
  /**
   * While its run goes on: the key by which a later event finds this line (a tool call's id, the
   * retry note) to finish, mark or update it in place. Dropped when the run ends.
   */
  ref?: string;
}

export interface AgentSession {
  key: string;
  kind: AgentKind;
  /** The tool's own conversation id, passed as `resume` on the next prompt. */
  cliId: string | null;
  title: string;
  updatedAt: number;
  lines: AgentLine[];
}

export type AgentStream = 'stdout' | 'stderr' | 'exit';

/** The payload of `agent:event`: one output line of a run, or how its process ended. */
export interface AgentEvent {
  runId: string;
  kind: string;
  stream: AgentStream;
  line: string;
}

/** What one event contributes to the conversation. */
export interface StreamStep {
  /** Lines to append (notes and tool lines). */
  beats: AgentLine[];
  /** Text to append to the reply being streamed. */
  delta?: string;
  /** Text that replaces the reply being streamed. */
  live?: string;
  /** The reply's final text: replaces the streamed reply and closes it. */
  seal?: string;
  /** The turn is over. */
  done?: boolean;
  /** The tool's own conversation id. */
  sessionId?: string;
  /** Refs of tool lines of this run whose action failed. */
  failed?: string[];
  /** The tool is retrying its request: progress, shown in one note updated in place. */
  retry?: RetryProgress;
}

/** A retry's attempt and the most the tool will make; either may be unknown. */
export interface RetryProgress {
  attempt?: number;
  max?: number;
}

/** Reply text received but not yet shown. */
export interface PendingReply {
  mode: 'append' | 'set';
  text: string;
}

export interface RunRequest {
  dir: string;
  kind: AgentKind;
  prompt: string;
  resume?: string | null;
  model?: string | null;
  effort?: string | null;
}
