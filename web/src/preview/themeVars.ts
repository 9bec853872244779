// The article chrome around the preview (title, byline, phone screen) follows the theme in use
// through custom properties on the root element; the stylesheet holds their defaults.
import type { Theme } from '../render';

export const articleThemeVarNames = [
  '--art-accent',
  '--art-heading',
  '--art-ink',
  '--art-hr',
  '--art-foot-text',
  '--art-bg',
  '--art-heading-font',
] as const;

export function articleThemeVars(theme: Theme): Record<(typeof articleThemeVarNames)[number], string> {
  return {
    '--art-accent': theme.accent,
    '--art-heading': theme.heading.color,
    '--art-ink': theme.body.color,
    '--art-hr': theme.hr.color,
    '--art-foot-text': theme.footnote.textColor,
    '--art-bg': theme.body.bg || '#ffffff',
    '--art-heading-font': theme.heading.font,
  };
}

/** Sets the theme's variables on `root`; the returned function removes them again. */
export function applyArticleThemeVars(root: HTMLElement, theme: Theme): () => void {
  const vars = articleThemeVars(theme);
  for (const name of articleThemeVarNames) root.style.setProperty(name, vars[name]);
  return () => {
    for (const name of articleThemeVarNames) root.style.removeProperty(name);
  };
}
