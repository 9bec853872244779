// Following the open folder on disk: the watcher's reports are gathered until they settle, then
// reconciled one batch at a time.
import { listenEvent } from '../shell';
import * as cmd from './commands';
import { VAULT_CHANGE } from './commands';
import { reconcileChanges, type ReconcileDeps, type UnreadFile } from './reconcile';

export const WATCH_SETTLE_MS = 200;
/**
 * The pauses before a failed read is tried again by itself, one after another: a file another
 * program holds (a lock on Windows) is usually free within seconds. After the last one the
 * failure is shown.
 */
export const READ_RETRY_PAUSES_MS = [250, 500, 1000, 2000, 4000];

/** Failed reads that fall due together, tried again together. */
interface RetryRound {
  /** The paths this round still owns; a later failure of one moves it into a round of its own. */
  paths: Set<string>;
  timer: ReturnType<typeof setTimeout> | null;
}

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
  // program held may bring no event of its own once it is free, so besides being tried again by
  // themselves a few times, they are read again by the next batch, whatever brings it.
  const pendingPaths = new Set<string>();
  let settleTimer: ReturnType<typeof setTimeout> | null = null;
  let reconcileChain: Promise<void> = Promise.resolve();
  // The round each failed read is due in next: a file that fails once more (a change named it
  // meanwhile) moves to the new round, so no file is tried by two rounds at once.
  const retryOf = new Map<string, RetryRound>();
  const rounds = new Set<RetryRound>();
  // Moves on whenever following stops, so that work begun before leaves the model alone.
  let era = 0;

  function stop() {
    if (watch) {
      watch.dropped = true;
      watch.unlisten?.();
      watch = null;
    }
    if (settleTimer !== null) clearTimeout(settleTimer);
    settleTimer = null;
    pendingPaths.clear();
    for (const round of rounds) if (round.timer !== null) clearTimeout(round.timer);
    rounds.clear();
    retryOf.clear();
    era += 1;
  }

  /** Reconciles `paths` after whatever runs already; `attempt` counts the retries made so far. */
  function reconcile(paths: string[], attempt: number) {
    const at = era;
    // One reconcile at a time, so two of them never read and insert the same new draft.
    reconcileChain = reconcileChain
      .then(() => reconcileChanges(deps, paths))
      .then((unread) => {
        if (at !== era || unread.length === 0) return;
        for (const { path } of unread) pendingPaths.add(path);
        retryLater(unread, attempt);
      })
      .catch(() => {});
  }

  function retryLater(unread: UnreadFile[], attempt: number) {
    if (attempt >= READ_RETRY_PAUSES_MS.length) {
      for (const { path } of unread) retryOf.delete(path);
      store.setError(unread[0].error);
      return;
    }
    const round: RetryRound = { paths: new Set(), timer: null };
    for (const { path } of unread) {
      retryOf.get(path)?.paths.delete(path);
      retryOf.set(path, round);
      round.paths.add(path);
    }
    rounds.add(round);
    round.timer = setTimeout(() => {
      rounds.delete(round);
      for (const path of round.paths) retryOf.delete(path);
      if (round.paths.size > 0) reconcile([...round.paths], attempt + 1);
    }, READ_RETRY_PAUSES_MS[attempt]);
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
      reconcile(paths, 0);
    }, WATCH_SETTLE_MS);
  }

  return { restart, stop };
}
