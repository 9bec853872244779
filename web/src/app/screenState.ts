// Which dialog and which side panel the Workspace screen shows: one state, one reducer. A dialog
// opens in place of the one before it, so at most one is open; the draft article the next publish
// overwrites and the folder an import writes into travel with the dialogs that use them.
import type { AgentSeed } from '../agent/panel';
import type { DraftTarget } from '../wechat';

export type DialogName = 'guide' | 'settings' | 'update' | 'draftBox' | 'publish' | 'import';

export interface ScreenState {
  /** The one dialog that is open, or null. */
  dialog: DialogName | null;
  /** The folder the import dialog writes into ("" for the workspace's top). */
  importParent: string;
  /** The draft article the next publish overwrites, picked in the draft box. */
  target: DraftTarget | null;
  targetDigest: string;
  agentOpen: boolean;
  /** The agent panel is mounted from its first opening on, so it keeps its state while hidden. */
  agentCreated: boolean;
  agentSeed: AgentSeed | null;
}

export type ScreenAction =
  | { type: 'open'; dialog: DialogName }
  /** Closes the dialog only if it is still the open one. */
  | { type: 'close'; dialog: DialogName }
  | { type: 'openImport'; parent: string }
  /** The publish dialog closed: the picked target is forgotten with it. */
  | { type: 'closePublish' }
  /** A draft article picked in the draft box: the publish dialog opens to overwrite it. */
  | { type: 'pickTarget'; target: DraftTarget; digest: string }
  | { type: 'clearTarget' }
  | { type: 'toggleAgent' }
  | { type: 'closeAgent' }
  | { type: 'seedAgent'; seed: AgentSeed };

export const initialScreen: ScreenState = {
  dialog: null,
  importParent: '',
  target: null,
  targetDigest: '',
  agentOpen: false,
  agentCreated: false,
  agentSeed: null,
};

export function screenReducer(state: ScreenState, action: ScreenAction): ScreenState {
  switch (action.type) {
    case 'open':
      return { ...state, dialog: action.dialog };
    case 'close':
      return state.dialog === action.dialog ? { ...state, dialog: null } : state;
    case 'openImport':
      return { ...state, dialog: 'import', importParent: action.parent };
    case 'closePublish':
      return { ...state, dialog: state.dialog === 'publish' ? null : state.dialog, target: null, targetDigest: '' };
    case 'pickTarget':
      return { ...state, dialog: 'publish', target: action.target, targetDigest: action.digest };
    case 'clearTarget':
      return { ...state, target: null, targetDigest: '' };
    case 'toggleAgent':
      return { ...state, agentOpen: !state.agentOpen, agentCreated: true };
    case 'closeAgent':
      return { ...state, agentOpen: false };
    case 'seedAgent':
      return { ...state, agentSeed: action.seed, agentOpen: true, agentCreated: true };
  }
}
