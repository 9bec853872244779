// What several areas share: the page's copy of the settings, the light and dark look, the platform,
// links, image intake, small display texts and a few hooks.
export { getAppConfig, loadAppConfig, removeAppConfig, setAppConfig } from './appConfig';
export { applyAppearance, storedAppearance, titleBarColors, useAppearance, type AppearanceChoice } from './appearance';
export { afterNextPaint } from './afterPaint';
export { formatSize, relativeTime, safeFileName } from './format';
export {
  compressForEditor,
  compressImageFiles,
  dataUrlBytes,
  dataUrlMime,
  fitImageToBytes,
  measureImage,
  type ImageMeasure,
} from './imageIntake';
export { lazyPart } from './lazyPart';
export { interceptExternalLinks, openExternal, suppressContextMenu } from './links';
export { platformName, shortcutLabel } from './platform';
export { IDLE_MS, SCAN_AT_ONCE_CHARS, useIdleValue } from './useIdleValue';
export { useLatest } from './useLatest';
