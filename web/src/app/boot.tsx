// The page's start, in a fixed order: settings first, since everything after reads them.
import { createRoot } from 'react-dom/client';
import { insideAppWindow } from '../shell';
import { AppRoot } from './AppRoot';
import {
  loadAppConfig,
  applyAppearance,
  storedAppearance,
  interceptExternalLinks,
  suppressContextMenu,
  platformName,
} from '../common';
import { markMilestone } from './milestones';
import { beginStartupRead } from '../vault';
import { scheduleUpdateCheck } from '../update';

export async function boot(): Promise<void> {
  const config = loadAppConfig();
  // Queued behind the settings read: the remembered folder is read while the first screen renders.
  beginStartupRead();
  await config;
  markMilestone('velk:settings-read');
  const root = document.documentElement;
  applyAppearance(storedAppearance());
  root.setAttribute('data-os', platformName);
  interceptExternalLinks();
  suppressContextMenu();
  if (insideAppWindow()) root.classList.add('is-app');
  const mount = document.getElementById('root');
  if (mount) createRoot(mount).render(<AppRoot />);
  scheduleUpdateCheck();
}
