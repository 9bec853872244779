// The built-in themes, one file each under themes/, and the one table every lookup goes through.
import type { Theme } from './theme';
import { classicTheme } from './themes/classic';
import { minimalTheme } from './themes/minimal';
import { editorialTheme } from './themes/editorial';
import { inkTheme } from './themes/ink';
import { creamTheme } from './themes/cream';
import { sakuraTheme } from './themes/sakura';
import { typewriterTheme } from './themes/typewriter';
import { indigoTheme } from './themes/indigo';
import { darkTheme } from './themes/dark';
import { midnightTheme } from './themes/midnight';
import { graphiteTheme } from './themes/graphite';
import { nightSakuraTheme } from './themes/nightSakura';

export { darkCodePalette, lightCodePalette, monoStack, sansStack, serifStack } from './themes/base';
export { classicTheme };

// Built-ins are shared by every render and every custom theme built over them: freeze them so a
// caller that changes one in place fails loudly instead of restyling every article.
function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const key of Object.keys(value)) deepFreeze((value as Record<string, unknown>)[key]);
  }
  return value;
}

/** The twelve built-in themes: the eight light ones, then the four dark ones. */
export const builtinThemes: readonly Theme[] = deepFreeze([
  classicTheme,
  minimalTheme,
  editorialTheme,
  inkTheme,
  creamTheme,
  sakuraTheme,
  typewriterTheme,
  indigoTheme,
  darkTheme,
  midnightTheme,
  graphiteTheme,
  nightSakuraTheme,
]);

export const lightThemes: readonly Theme[] = builtinThemes.filter((t) => t.appearance === 'light');
export const darkThemes: readonly Theme[] = builtinThemes.filter((t) => t.appearance === 'dark');

/** The built-in theme with exactly this id (case-sensitive); the classic theme otherwise. */
export function builtinTheme(id?: string | null): Theme {
  if (id) for (const t of builtinThemes) if (t.id === id) return t;
  return classicTheme;
}
