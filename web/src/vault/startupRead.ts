// The remembered workspace asked for as the page starts, right behind the settings read and
// before the first screen renders, so that the folder is read while the page sets itself up. The
// workspace model's first opening takes the answers over; every later opening asks afresh.
import * as cmd from './commands';
import type { VaultLoad } from './types';

interface StartupRead {
  recall: Promise<string | null>;
  load: Promise<{ folder: string; load: Promise<VaultLoad> } | null>;
}

let pending: StartupRead | null = null;

/** Sends the recall and, once it names a folder, that folder's load. */
export function beginStartupRead(): void {
  if (pending) return;
  const recall = cmd.vaultRecall();
  const load = recall.then(
    (folder) => (typeof folder === 'string' && folder !== '' ? { folder, load: cmd.vaultLoad(folder) } : null),
    () => null,
  );
  // The model may not come to take them (a failed read is then nobody's to report).
  recall.catch(() => {});
  void load.then((early) => early?.load.catch(() => {}));
  pending = { recall, load };
}

/** The recall begun at start-up, once; null when none was begun or it was taken already. */
export function takeStartupRead(): {
  recall: Promise<string | null>;
  loadOf(folder: string): Promise<VaultLoad | null>;
} | null {
  const taken = pending;
  pending = null;
  if (!taken) return null;
  return {
    recall: taken.recall,
    loadOf: async (folder) => {
      const early = await taken.load;
      return early && early.folder === folder ? early.load : null;
    },
  };
}
