// The preview pane's head: the theme and density in use, the image note and the width mode.
import type { Theme } from '../render';
import { previewTexts as t } from './paneTexts';

export interface PaneHeadProps {
  theme: Theme;
  densityName: string;
  hasImage: boolean;
  desktop: boolean;
}

export function PaneHead({ theme, densityName, hasImage, desktop }: PaneHeadProps) {
  return (
    <header className="pane-head">
      <div className="pane-path" title={t.pathTitle}>
        <span className="seg last">{theme.name}</span>
        <span className="seg">{densityName}</span>
      </div>
      <div className="pane-head-right">
        {hasImage && <span className="pane-stat warn">{t.imageNote}</span>}
        <span className="pane-stat" title={desktop ? t.desktopTitle : t.phoneTitle}>
          {desktop ? t.desktop : t.phone}
        </span>
      </div>
    </header>
  );
}
