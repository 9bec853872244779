// Following the open folder on disk: the watcher's reports are gathered until they settle, then
// reconciled one batch at a time.
import { listenEvent } from '../shell';
import * as cmd from './commands';
import { VAULT_CHANGE } from './commands';
import { reconcileChanges, type ReconcileDeps } from './reconcile';

export const WATCH_SETTLE_MS = 200;

export interface DiskFollower {
  /** Follows the open folder, if any, instead of the one followed so far. */
  restart(): void;
  stop(): void;
}

/** `following` tells whether the model is attached to the page at all. */
export function createDiskFollower(deps: ReconcileDeps, following: () => boolean): DiskFollower {
  const { store } = deps;
  let watch: { dir: string; dropped: boolean; unlisten: (() => void) | null } | null = null;
  // The paths named since the last batch, and the files whose last read failed: a file another
  // program held may bring no event of its own once it is free, so the next batch, whatever
  // brings it, reads them again.
  const pendingPaths = new Set<string>();
  let settleTimer: ReturnType<typeof setTimeout> | null = null;
  let reconcileChain: Promise<void> = Promise.resolve();

  function stop() {
    if (watch) {
      watch.dropped = true;
      watch.unlisten?.();
      watch = null;
    }
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = null;
    pendingPaths.clear();
  }

  function failed(sub: NonNullable<typeof watch>, err: unknown) {
    if (sub.dropped) return;
    sub.dropped = true;
    sub.unlisten?.();
    if (watch === sub) watch = null;
    store.setError(err);
  }

  function restart() {
    stop();
    const dir = store.data.dir;
    if (!following() || dir === null) return;
    const sub = { dir, dropped: false, unlisten: null as (() => void) | null };
    watch = sub;
    listenEvent<unknown>(VAULT_CHANGE, (payload) => {
      if (!sub.dropped) onVaultChange(payload);
    }).then(
      (unlisten) => {
        if (sub.dropped) {
          unlisten();
          return;
        }
        sub.unlisten = unlisten;
        return cmd.vaultWatch(sub.dir).then(
          () => undefined,
          (err: unknown) => failed(sub, err),
        );
      },
      (err: unknown) => failed(sub, err),
    );
  }

  function onVaultChange(payload: unknown) {
    if (!Array.isArray(payload)) return;
    for (const path of payload) if (typeof path === 'string') pendingPaths.add(path);
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = setTimeout(() => {
      settleTimer = null;
      const paths = [...pendingPaths];
      pendingPaths.clear();
      const sub = watch;
      // One reconcile at a time, so two of them never read and insert the same new draft.
      reconcileChain = reconcileChain
        .then(() => reconcileChanges(deps, paths))
        .then((unread) => {
          if (sub !== null && watch === sub) for (const path of unread) pendingPaths.add(path);
        })
        .catch(() => {});
    }, WATCH_SETTLE_MS);
  }

  return { restart, stop };
}
