// The panel's choices of tool, model and effort, read from and written to the settings.
import { AGENT_KINDS, type AgentKind, type AgentProbe, type ModelEntry } from '..';
import { EFFORT_LEVELS } from './texts';

export const KIND_KEY = 'agent.kind';
export const modelKey = (kind: AgentKind) => `agent.model.${kind}`;
export const effortKey = (kind: AgentKind) => `agent.effort.${kind}`;
export const binKey = (kind: AgentKind) => `agent.bin.${kind}`;

export type ReadSetting = (key: string) => string | null;

export function isAgentKind(value: unknown): value is AgentKind {
  return typeof value === 'string' && (AGENT_KINDS as readonly string[]).includes(value);
}

/** The tool named by the setting, else claude. */
export function initialKind(read: ReadSetting): AgentKind {
  const saved = read(KIND_KEY);
  return isAgentKind(saved) ? saved : 'claude';
}

/** After a probe: with no tool set by the user, the first one found; else the kind kept. */
export function kindAfterProbe(read: ReadSetting, probes: AgentProbe[], kind: AgentKind): AgentKind {
  if (read(KIND_KEY) !== null) return kind;
  const found = probes.find((p) => p.bin);
  return found ? found.kind : kind;
}

/** The saved effort when the tool offers it, else the tool's own default (empty). */
export function effortFor(kind: AgentKind, read: ReadSetting): string {
  const saved = read(effortKey(kind)) ?? '';
  return EFFORT_LEVELS[kind].includes(saved) ? saved : '';
}

/** The saved model when the tool still lists it, else the tool's own default (empty). */
export function modelFor(kind: AgentKind, models: ModelEntry[], read: ReadSetting): string {
  const saved = read(modelKey(kind)) ?? '';
  return saved !== '' && models.some((m) => m.id === saved) ? saved : '';
}

/** The model picker's chip: the chosen model, else the tool's configured one, else null. */
export function modelChip(model: string, configured: string | null): string | null {
  return model || configured || null;
}

export interface ToolPresence {
  /** The chosen tool is missing: a probe returned and its entry has no `bin`. */
  missing: boolean;
  /** A probe returned and no entry has a `bin`. */
  noneFound: boolean;
}

export function presenceOf(probes: AgentProbe[], probed: boolean, kind: AgentKind): ToolPresence {
  if (!probed) return { missing: false, noneFound: false };
  const entry = probes.find((p) => p.kind === kind);
  return { missing: !entry?.bin, noneFound: !probes.some((p) => p.bin) };
}
