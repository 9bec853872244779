// Custom theme files (validation, loading, the guide) and the typesetting popover.
export { cssValue, validateThemeFile } from './validate';
export { deleteCustomTheme, loadCustomThemes, writeThemeGuide, type ThemesGuide } from './load';
export { THEMES_CHANGE, useCustomThemes } from './useCustomThemes';
export { themeGuideText } from './guide';
export {
  askAgentForTheme,
  deleteThemeAction,
  newlyAddedTheme,
  themeInUse,
  useSelectNewCustomTheme,
  type ThemeAgentSeed,
} from './actions';
export { themeSwatchHeading, type SwatchHeading } from './swatch';
export { appearanceOptions, TypesetPopover, type TypesetPopoverProps } from './TypesetPopover';
export { themeAgentPrompt, themeTexts, typesetTexts } from './texts';
