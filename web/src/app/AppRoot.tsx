import { useVault } from '../vault/useVault';
import { BootScreen } from './BootScreen';
import { VaultGate } from './VaultGate';
import { Workspace } from './Workspace';

/** Boot screen, folder gate or Workspace screen, by the workspace model's status. */
export function AppRoot() {
  const vault = useVault();
  if (vault.status === 'booting') return <BootScreen />;
  if (vault.status !== 'ready' || vault.dir === null) {
    return <VaultGate error={vault.error} onChoose={() => void vault.chooseVault()} />;
  }
  // Keyed by the folder: every open builds a fresh screen (reopening passes through booting).
  return <Workspace key={vault.dir} vault={vault} />;
}
