// The Workspace screen's place in the root. This stand-in shows the open folder and its conflicts
// until the full screen (toolbar, file tree, editor, preview, agent panel) takes its place.
import { useAppearance } from './appearance';
import { ConflictBar, activeDraftOf, type VaultState } from '../vault';
import { workspaceSlotTexts as t } from './texts';

export interface WorkspaceProps {
  vault: VaultState;
}

export function Workspace({ vault }: WorkspaceProps) {
  // Mounted with the screen so that the "system" appearance is followed while a workspace is open.
  useAppearance();
  const active = activeDraftOf(vault.drafts, vault.prefs);
  return (
    <div className="app">
      <ConflictBar
        conflicts={vault.conflicts}
        drafts={vault.drafts}
        onTakeDisk={vault.takeDisk}
        onKeepMine={vault.keepMine}
      />
      <main className="workspace-slot">
        <div className="surface workspace-slot-card">
          <div className="eyebrow">{t.eyebrow}</div>
          <div className="workspace-slot-dir">{vault.dir}</div>
          <div className="workspace-slot-meta">
            {t.drafts(vault.drafts.length)}
            {active ? ` · ${active.name}` : ''}
          </div>
          <button type="button" className="btn" onClick={() => void vault.chooseVault()}>
            {t.another}
          </button>
        </div>
      </main>
    </div>
  );
}
