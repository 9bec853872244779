// Which operating system the page runs on, decided once when the page loads.
export type OsName = 'mac' | 'windows' | 'linux' | 'other';

interface UaDataNavigator {
  userAgentData?: { platform?: string };
}

/** The platform from a user-agent text (or the user-agent data's platform name). */
export function osFromAgent(agent: string): OsName {
  const ua = agent.toLowerCase();
  if (ua.includes('mac') || ua.includes('iphone') || ua.includes('ipad')) return 'mac';
  if (ua.includes('win')) return 'windows';
  if (['linux', 'x11', 'cros', 'bsd'].some((word) => ua.includes(word))) return 'linux';
  return 'other';
}

export function detectOs(nav: Navigator = navigator): OsName {
  const platform = (nav as Navigator & UaDataNavigator).userAgentData?.platform;
  return osFromAgent(platform ? platform : nav.userAgent);
}

export const platformName: OsName = typeof navigator === 'undefined' ? 'other' : detectOs();

/** How a shortcut with this key is written on this platform: "⌘V" or "Ctrl+V". */
export function shortcutLabel(key: string, os: OsName = platformName): string {
  return os === 'mac' ? `⌘${key}` : `Ctrl+${key}`;
}
