// The light and dark look: the root element's data-appearance switches the stylesheet's tokens,
// and the window's title bar is painted to match through window_chrome.
import { useCallback, useEffect, useState } from 'react';
import { invokeCommand } from '../shell';
import { getAppConfig, setAppConfig } from './appConfig';

export type AppearanceChoice = 'light' | 'dark' | 'system';
export type ResolvedAppearance = 'light' | 'dark';

export const APPEARANCE_KEY = 'ui.appearance';
const DARK_QUERY = '(prefers-color-scheme: dark)';

/** The canvas and primary text colours of each look, for the title bar. */
export const titleBarColors: Record<ResolvedAppearance, { caption: string; text: string }> = {
  light: { caption: '#efece4', text: '#2f2b25' },
  dark: { caption: '#141311', text: '#ece6db' },
};

export function parseAppearance(value: string | null): AppearanceChoice {
  return value === 'light' || value === 'dark' || value === 'system' ? value : 'system';
}

export function storedAppearance(): AppearanceChoice {
  return parseAppearance(getAppConfig(APPEARANCE_KEY));
}

function darkQuery(): MediaQueryList | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
}

export function resolveAppearance(choice: AppearanceChoice): ResolvedAppearance {
  if (choice === 'light' || choice === 'dark') return choice;
  return darkQuery()?.matches ? 'dark' : 'light';
}

export function applyAppearance(choice: AppearanceChoice): ResolvedAppearance {
  const resolved = resolveAppearance(choice);
  const root = document.documentElement;
  root.setAttribute('data-appearance', resolved);
  root.style.colorScheme = resolved;
  const { caption, text } = titleBarColors[resolved];
  invokeCommand('window_chrome', { caption, text }).catch(() => {
    // The title bar keeps its colours.
  });
  return resolved;
}

export interface AppearanceHook {
  appearance: AppearanceChoice;
  resolved: ResolvedAppearance;
  setAppearance(choice: AppearanceChoice): void;
}

/** The stored choice, applied on mount and on every change; "system" follows the OS live. */
export function useAppearance(): AppearanceHook {
  const [appearance, setChoice] = useState<AppearanceChoice>(storedAppearance);
  const [resolved, setResolved] = useState<ResolvedAppearance>(() => resolveAppearance(appearance));

  useEffect(() => {
    setResolved(applyAppearance(appearance));
    if (appearance !== 'system') return;
    const query = darkQuery();
    if (!query) return;
    const follow = () => setResolved(applyAppearance('system'));
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, [appearance]);

  const setAppearance = useCallback((choice: AppearanceChoice) => {
    setAppConfig(APPEARANCE_KEY, choice);
    setChoice(choice);
  }, []);

  return { appearance, resolved, setAppearance };
}
