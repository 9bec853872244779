import { useLayoutEffect } from 'react';
import { useVault } from '../vault';
import { BootScreen } from './BootScreen';
import { showGrainAfterPaint } from './grain';
import { markMilestone } from './milestones';
import { VaultGate } from './VaultGate';
import { Workspace } from './Workspace';

/** Boot screen, folder gate or Workspace screen, by the workspace model's status. */
export function AppRoot() {
  const vault = useVault();
  const ready = vault.status === 'ready' && vault.dir !== null;
  // After the Workspace screen's own layout effects: its first frame is what follows.
  useLayoutEffect(() => {
    if (ready) markMilestone('velk:workspace-committed');
  }, [ready]);
  const settled = vault.status !== 'booting';
  useLayoutEffect(() => (settled ? showGrainAfterPaint() : undefined), [settled]);
  if (vault.status === 'booting') return <BootScreen />;
  if (!ready) {
    return <VaultGate error={vault.error} onChoose={() => void vault.chooseVault()} />;
  }
  // Keyed by the folder: every open builds a fresh screen (reopening passes through booting).
  return <Workspace key={vault.dir} vault={vault} />;
}
