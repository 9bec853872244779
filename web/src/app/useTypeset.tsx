// The typesetting popover's wiring: the theme, density and footnote choices go to the workspace
// preferences, custom themes are deleted or asked of the agent, and the appearance is the app's.
import { useCallback, type ReactElement } from 'react';
import type { useAppearance } from '../common';
import type { AgentSeed } from '../agent/panel';
import { askAgentForTheme, deleteThemeAction, TypesetPopover, useSelectNewCustomTheme, type useCustomThemes } from '../themes';
import type { VaultState } from '../vault';

export interface TypesetWiring {
  vault: VaultState;
  latestVault: () => VaultState;
  customThemes: ReturnType<typeof useCustomThemes>;
  linkFootnotes: boolean;
  appearance: ReturnType<typeof useAppearance>;
  flashStatus: (text: string) => void;
  openAgent: (seed: AgentSeed) => void;
}

/** The popover's content, given the function that closes it. */
export function useTypeset(w: TypesetWiring): (close: () => void) => ReactElement {
  const { latestVault, customThemes, flashStatus, openAgent, vault } = w;
  const selectTheme = useCallback((id: string) => latestVault().setPrefs({ themeId: id }), [latestVault]);
  useSelectNewCustomTheme(customThemes, selectTheme);
  const onAskAgentForTheme = useCallback(() => {
    void askAgentForTheme({ flashStatus, openAgent });
  }, [flashStatus, openAgent]);
  const onDeleteTheme = useCallback(
    (id: string) =>
      void deleteThemeAction(id, {
        currentThemeId: () => latestVault().prefs.themeId,
        selectTheme,
        flashStatus,
      }),
    [latestVault, selectTheme, flashStatus],
  );
  return (close: () => void) => (
    <TypesetPopover
      themeId={vault.prefs.themeId}
      onThemeChange={selectTheme}
      customThemes={customThemes ?? []}
      onDeleteTheme={onDeleteTheme}
      onAskAgent={() => {
        close();
        onAskAgentForTheme();
      }}
      densityId={vault.prefs.densityId}
      onDensityChange={(id) => vault.setPrefs({ densityId: id })}
      linkFootnotes={w.linkFootnotes}
      onLinkFootnotes={(on) => vault.setPrefs({ linkFootnotes: on })}
      appearance={w.appearance.appearance}
      onAppearance={w.appearance.setAppearance}
    />
  );
}
