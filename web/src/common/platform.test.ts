import { describe, expect, it } from 'vitest';
import { detectOs, osFromAgent, shortcutLabel } from './platform';

describe('detectOs', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/537.36', 'mac'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 'mac'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0)', 'mac'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
    ['Windows', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2 Chrome/102.0.5005.177', 'linux'],
    ['Mozilla/5.0 (X11; CrOS x86_64 14541.0.0)', 'linux'],
    ['Mozilla/5.0 (X11; FreeBSD amd64)', 'linux'],
    ['Mozilla/5.0 (compatible; SomeBot/1.0)', 'other'],
    ['', 'other'],
  ])('%j is %s', (agent, os) => {
    expect(osFromAgent(agent)).toBe(os);
  });

  it('prefers the user-agent data platform when it is present and not empty', () => {
    const linuxUa = 'Mozilla/5.0 (X11; Linux x86_64)';
    const nav = (platform: string | undefined) =>
      ({ userAgent: linuxUa, userAgentData: platform === undefined ? undefined : { platform } }) as unknown as Navigator;
    expect(detectOs(nav('Windows'))).toBe('windows');
    expect(detectOs(nav('macOS'))).toBe('mac');
    expect(detectOs(nav(''))).toBe('linux');
    expect(detectOs(nav(undefined))).toBe('linux');
  });
});

describe('shortcutLabel', () => {
  it.each([
    ['mac', 'V', '⌘V'],
    ['windows', 'V', 'Ctrl+V'],
    ['linux', 'S', 'Ctrl+S'],
    ['other', 'V', 'Ctrl+V'],
  ] as const)('on %s, %s reads %s', (os, key, label) => {
    expect(shortcutLabel(key, os)).toBe(label);
  });
});
