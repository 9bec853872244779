export { loadAppConfig, getAppConfig, setAppConfig, removeAppConfig } from './appConfig';
export { detectOs, osFromAgent, platformName, isMac, shortcutLabel } from './platform';
export type { OsName } from './platform';
export { openExternal, interceptExternalLinks, suppressContextMenu } from './links';
export { viewModes } from './viewModes';
export type { ViewMode } from './viewModes';
export {
  APPEARANCE_KEY,
  titleBarColors,
  storedAppearance,
  resolveAppearance,
  applyAppearance,
  useAppearance,
} from './appearance';
export type { AppearanceChoice, ResolvedAppearance, AppearanceHook } from './appearance';
export { AppRoot } from './AppRoot';
export { VaultGate } from './VaultGate';
export { boot } from './boot';
