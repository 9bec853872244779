// The custom theme list while a workspace is open: loaded on mount and again on every change of
// the themes folder. Loads are not cancelled; the synchronous command answers them in order.
import { useEffect, useState } from 'react';
import { listenEvent } from '../shell';
import type { Theme } from '../render';
import { loadCustomThemes } from './load';

export const THEMES_CHANGE = 'themes:change';

/** null until the first load has finished. */
export function useCustomThemes(): Theme[] | null {
  const [themes, setThemes] = useState<Theme[] | null>(null);

  useEffect(() => {
    let alive = true;
    let unlisten: (() => void) | null = null;
    const load = () => {
      void loadCustomThemes().then((list) => {
        if (alive) setThemes(list);
      });
    };
    load();
    listenEvent(THEMES_CHANGE, load).then(
      (stop) => {
        if (alive) unlisten = stop;
        else stop();
      },
      () => {
        // Without the event the list stays as first loaded.
      },
    );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);

  return themes;
}
