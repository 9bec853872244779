// The preview draws a phone while it is narrow and a desktop window once it is wide.
export type WidthMode = 'phone' | 'desktop';

/** The narrowest pane (px) that shows the desktop frame. */
export const DESKTOP_MIN_WIDTH = 860;

export function widthModeOf(width: number): WidthMode {
  return width >= DESKTOP_MIN_WIDTH ? 'desktop' : 'phone';
}
