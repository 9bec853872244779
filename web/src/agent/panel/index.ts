export { AgentPanel } from './AgentPanel';
export type { AgentPanelProps, AgentSeed } from './AgentPanel';
