// The stylesheets run in Chromium 102 and must agree with the colours the title bar is painted in.
// They are read as the entry imports them, one after the other: the page's whole stylesheet.
import { readFileSync, readdirSync } from 'node:fs';
import { resolve, sep } from 'node:path';
import { describe, expect, it } from 'vitest';
import { titleBarColors } from '../common';

const srcDir = resolve(__dirname, '..');
const sheets = [...readFileSync(resolve(srcDir, 'main.tsx'), 'utf8').matchAll(/^import '\.\/(.+\.css)';$/gm)].map((m) => m[1]);
const css = sheets
  .map((sheet) => readFileSync(resolve(srcDir, sheet), 'utf8'))
  .join('\n')
  .replace(/\/\*[\s\S]*?\*\//g, '');

/** The custom properties declared in the first block whose selector is exactly `selector`. */
function tokens(selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`);
  expect(start).toBeGreaterThanOrEqual(0);
  const body = css.slice(css.indexOf('{', start) + 1, css.indexOf('}', start));
  const out = new Map<string, string>();
  for (const m of body.matchAll(/(--[\w-]+|color-scheme)\s*:\s*([^;]+);/g)) out.set(m[1], m[2].replace(/\s+/g, ' ').trim());
  return out;
}

describe('the stylesheets', () => {
  it('are all imported by the entry, the design tokens first', () => {
    const found = readdirSync(srcDir, { recursive: true, encoding: 'utf8' })
      .filter((f) => f.endsWith('.css'))
      .map((f) => f.split(sep).join('/'));
    expect([...sheets].sort()).toEqual(found.sort());
    expect(sheets[0]).toBe('common/tokens.css');
  });

  const light = tokens(':root');
  const dark = tokens(':root[data-appearance="dark"]');

  it('gives every appearance-dependent token a dark value', () => {
    const fixed = /^--(r-|t-|ease|spring|mono|sans|serif|rail-gap|shell-pad|head-h|traffic-pad|blur-)/;
    const lightOnly = [...light.keys()].filter((k) => !fixed.test(k) && !dark.has(k));
    expect(lightOnly).toEqual([]);
    expect(dark.size).toBe(41);
  });

  it('paints the title bar in the canvas and primary text colours', () => {
    expect([light.get('--canvas'), light.get('--text-1')]).toEqual([titleBarColors.light.caption, titleBarColors.light.text]);
    expect([dark.get('--canvas'), dark.get('--text-1')]).toEqual([titleBarColors.dark.caption, titleBarColors.dark.text]);
  });

  // A gradient that reads a custom property is drawn anew whenever any custom property on the root
  // changes (the preview sets its theme's there): the glows, the slowest drawing of the window,
  // name their colours, and those are the glow tokens of each appearance.
  it('draws the glows once, in a fixed layer of their own under the page, in the glow tokens', () => {
    const rule = (selector: string) => {
      const start = css.indexOf(`${selector} {`);
      expect(start, selector).toBeGreaterThanOrEqual(0);
      return css.slice(css.indexOf('{', start) + 1, css.indexOf('}', start));
    };
    const glows = (body: string) => [...body.matchAll(/radial-gradient\([^,]+,\s*([^,]+),/g)].map((m) => m[1].trim());
    const layer = rule('\nbody::before');
    for (const declaration of [
      'position: fixed;',
      'inset: 0;',
      'z-index: -1;',
      'pointer-events: none;',
      'will-change: transform;',
    ])
      expect(layer).toContain(declaration);
    expect(rule('\nbody')).not.toMatch(/background-image|background:/);
    const cases: [string, Map<string, string>][] = [
      [layer, light],
      [rule(':root[data-appearance="dark"] body::before'), dark],
      // Before boot has applied the appearance, on a system that prefers dark.
      [rule(':root:not([data-appearance]) body::before'), tokens(':root:not([data-appearance])')],
    ];
    for (const [body, appearance] of cases) {
      expect(body).not.toContain('var(');
      expect(glows(body)).toEqual([appearance.get('--glow-warm'), appearance.get('--glow-cool')]);
    }
  });

  it('uses nothing Chromium 102 lacks', () => {
    for (const banned of [':has(', 'color-mix(', '@container', 'dvh', 'scrollbar-width', 'scrollbar-color', '@layer']) {
      expect(css, banned).not.toContain(banned);
    }
    // No nested rules: a block opens inside a style rule only within @media, @supports or @keyframes.
    type Block = 'group' | 'keyframes' | 'frame' | 'rule';
    const stack: Block[] = [];
    let prelude = '';
    for (const ch of css) {
      if (ch === '{') {
        const top = stack[stack.length - 1];
        expect(top === 'rule' || top === 'frame', `nested rule at "${prelude.trim()}"`).toBe(false);
        const at = prelude.trim();
        stack.push(
          /^@(media|supports)/.test(at) ? 'group' : /^@keyframes/.test(at) ? 'keyframes' : top === 'keyframes' ? 'frame' : 'rule',
        );
        prelude = '';
      } else if (ch === '}') {
        stack.pop();
        prelude = '';
      } else if (ch === ';') {
        prelude = '';
      } else {
        prelude += ch;
      }
    }
    expect(stack).toEqual([]);
  });
});
