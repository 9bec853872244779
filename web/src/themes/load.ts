// The custom theme list from the themes folder, and the two commands that change the folder.
import { invokeCommand } from '../shell';
import type { Theme } from '../render';
import { themeGuideText } from './guide';
import { themeTexts } from './texts';
import { validateThemeFile } from './validate';

export interface ThemesGuide {
  dir: string;
  guide: string;
}

const byName = new Intl.Collator('zh');

/** Valid themes of the folder, one per id (the first listed wins), sorted by name. Never rejects. */
export async function loadCustomThemes(): Promise<Theme[]> {
  let values: unknown;
  try {
    values = await invokeCommand('themes_read');
  } catch (err) {
    console.warn(themeTexts.readFailed, err);
    return [];
  }
  const seen = new Set<string>();
  const themes: Theme[] = [];
  for (const value of Array.isArray(values) ? values : []) {
    const theme = validateThemeFile(value);
    if (!theme || seen.has(theme.id)) continue;
    seen.add(theme.id);
    themes.push(theme);
  }
  return themes.sort((a, b) => byName.compare(a.name, b.name));
}

export const deleteCustomTheme = (id: string) => invokeCommand<null>('theme_delete', { id });

export const writeThemeGuide = () => invokeCommand<ThemesGuide>('themes_guide_write', { text: themeGuideText });
