// The session list of the open workspace: read when the folder changes, written 600 ms after
// the last change, and never written before that folder's own list has been read.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLatest } from '../../common';
import { type AgentSession, readAgentSessions, writeAgentSessions } from '..';
import { SAVE_DELAY_MS, sessionsToSave } from './sessions';

export interface SessionStoreIo {
  read(dir: string): Promise<AgentSession[]>;
  write(dir: string, sessions: AgentSession[]): Promise<void>;
}

const nativeIo: SessionStoreIo = { read: readAgentSessions, write: writeAgentSessions };

export type UpdateSessions = (change: (list: AgentSession[]) => AgentSession[]) => void;

export function useSessionStore(dir: string, io: SessionStoreIo = nativeIo): [AgentSession[], UpdateSessions] {
  const [sessions, setSessions] = useState<AgentSession[]>([]);
  const readDir = useRef<string | null>(null);
  const changed = useRef(false);
  const pending = useRef<{ dir: string; list: AgentSession[] } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const ioRef = useLatest(io);

  const writeNow = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    const job = pending.current;
    pending.current = null;
    if (job) ioRef.current.write(job.dir, sessionsToSave(job.list)).catch(() => {});
  }, [ioRef]);

  useEffect(() => {
    readDir.current = null;
    changed.current = false;
    if (!dir) return undefined;
    let alive = true;
    ioRef.current.read(dir).then(
      (list) => {
        if (!alive) return;
        readDir.current = dir;
        changed.current = false;
        setSessions(list);
      },
      // The list stays as it was, and nothing of it is written under this folder.
      () => {},
    );
    return () => {
      alive = false;
      // A change made for the folder being left is written at once rather than lost.
      writeNow();
    };
  }, [ioRef, dir, writeNow]);

  useEffect(() => {
    if (!changed.current || readDir.current !== dir || !dir) return;
    changed.current = false;
    pending.current = { dir, list: sessions };
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(writeNow, SAVE_DELAY_MS);
  }, [sessions, dir, writeNow]);

  useEffect(() => writeNow, [writeNow]);

  const update = useCallback<UpdateSessions>((change) => {
    setSessions((list) => {
      const next = change(list);
      if (next !== list) changed.current = true;
      return next;
    });
  }, []);

  return [sessions, update];
}
