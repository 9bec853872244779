// The heading sample on a theme card: the theme's heading font and colour with a small version of
// its heading decoration.
import type { CSSProperties } from 'react';
import type { Theme } from '../render';

export interface SwatchHeading {
  style: CSSProperties;
  /** Drawn before "Aa" in the accent colour. */
  prefix: string | null;
  center: boolean;
}

export function themeSwatchHeading(theme: Theme): SwatchHeading {
  const { heading, accent } = theme;
  const decor = heading.decor ?? 'none';
  const style: CSSProperties = { fontFamily: heading.font, color: heading.color };
  let prefix: string | null = null;
  switch (decor) {
    case 'band':
      Object.assign(style, { background: theme.accentSoft ?? accent, padding: '1px 5px', borderRadius: '4px' });
      break;
    case 'underline':
    case 'rule':
    case 'center-rule':
      Object.assign(style, { borderBottom: `2px solid ${accent}`, paddingBottom: '2px' });
      break;
    case 'accent-bar':
      Object.assign(style, { borderTop: `2px solid ${accent}`, paddingTop: '3px' });
      break;
    case 'left-bar':
      Object.assign(style, { borderLeft: `3px solid ${accent}`, paddingLeft: '5px' });
      break;
    case 'boxed':
      Object.assign(style, { border: `1.5px solid ${accent}`, padding: '0 5px', borderRadius: '3px' });
      break;
    case 'numbered':
      prefix = '01';
      break;
    case 'marker':
      prefix = heading.markerGlyph ?? '▍';
      break;
  }
  return { style, prefix, center: decor === 'center-rule' || heading.align === 'center' };
}
