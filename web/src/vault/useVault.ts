import { useEffect, useState, useSyncExternalStore } from 'react';
import { createVaultModel } from './model';
import type { VaultState } from './types';

/** The one workspace model of the page; it recalls and opens the last workspace by itself. */
export function useVault(): VaultState {
  const [model] = useState(createVaultModel);
  useEffect(() => model.attach(), [model]);
  return useSyncExternalStore(model.subscribe, model.getState);
}
