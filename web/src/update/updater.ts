// The shell's updater as the page uses it: ask for a newer version, then download and install it
// with progress events. The native side keeps the offer; the page holds its id.
import { invokeFacility, listenEvent } from '../shell';

export type UpdateEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface UpdateHandle {
  version: string;
  date?: string | null;
  body?: string | null;
  downloadAndInstall(onEvent: (event: UpdateEvent) => void): Promise<void>;
}

interface Offer {
  id: number;
  version: string;
  date?: string | null;
  body?: string | null;
}

interface ProgressPayload {
  id: number;
  event: UpdateEvent['event'];
  data?: unknown;
}

const PROGRESS_EVENT = 'updater:progress';

/** Null when the update source has nothing newer than the running version. */
export async function queryUpdate(): Promise<UpdateHandle | null> {
  const offer = await invokeFacility<Offer | null>('updater|check');
  if (!offer) return null;
  return {
    version: offer.version,
    date: offer.date,
    body: offer.body,
    async downloadAndInstall(onEvent) {
      const unlisten = await listenEvent<ProgressPayload>(PROGRESS_EVENT, (p) => {
        if (p && p.id === offer.id) onEvent({ event: p.event, data: p.data } as UpdateEvent);
      });
      try {
        await invokeFacility<null>('updater|download_and_install', { id: offer.id });
      } finally {
        unlisten();
      }
    },
  };
}

export { appVersion as getAppVersion, restartApp as relaunchApp } from '../shell';
