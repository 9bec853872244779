// What the settings dialog needs of the update store, in one place. The update store itself is not
// part of this page yet: until it is, the dialog sees no update information and the check does
// nothing, so the about section shows only the version and the button.
import { useSyncExternalStore } from 'react';

export type UpdatePhase = 'idle' | 'checking' | 'current' | 'available' | 'downloading' | 'ready' | 'failed';

export interface UpdateLineState {
  phase: UpdatePhase;
  info?: { version: string } | null;
  message?: string;
}

const idle: UpdateLineState = { phase: 'idle' };

export function useUpdateState(): UpdateLineState {
  return useSyncExternalStore(
    () => () => {},
    () => idle,
  );
}

export async function checkForUpdate(): Promise<string | null> {
  return null;
}

export function clearUpdateNotice(): void {}

export const changelogText = '';
