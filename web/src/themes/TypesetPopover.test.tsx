import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { builtinTheme, builtinThemes, type Theme } from '../render';
import { themeSwatchHeading } from './swatch';
import { TypesetPopover, type TypesetPopoverProps } from './TypesetPopover';
import { validateThemeFile } from './validate';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  host?.remove();
});

const custom = validateThemeFile({ id: 'celadon', name: '青瓷', description: '釉色' })!;

function render(over: Partial<TypesetPopoverProps> = {}) {
  const props: TypesetPopoverProps = {
    themeId: 'classic',
    onThemeChange: vi.fn(),
    customThemes: [],
    onDeleteTheme: vi.fn(),
    onAskAgent: vi.fn(),
    densityId: 'standard',
    onDensityChange: vi.fn(),
    linkFootnotes: false,
    onLinkFootnotes: vi.fn(),
    appearance: 'system',
    onAppearance: vi.fn(),
    ...over,
  };
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root!.render(<TypesetPopover {...props} />));
  return props;
}

const q = (sel: string) => host.querySelector<HTMLElement>(sel);
const qa = (sel: string) => [...host.querySelectorAll<HTMLElement>(sel)];
const click = (el: HTMLElement | null) => act(() => el!.click());
const checked = (sel: string) => qa(`${sel}[aria-checked="true"]`).map((e) => e.textContent);

describe('TypesetPopover', () => {
  it('draws the built-in groups, no custom group when empty, and the ask button', () => {
    render();
    const pop = q('.popover.typeset-pop.scroll-thin')!;
    expect([pop.getAttribute('role'), pop.getAttribute('aria-label'), pop.getAttribute('data-drag-region')]).toEqual([
      'dialog',
      '排版与外观',
      'false',
    ]);
    expect(qa('.typeset-sub').map((e) => e.textContent)).toEqual(['浅色', '深色']);
    expect(qa('.theme-card-name').map((e) => e.textContent)).toEqual(builtinThemes.map((t) => t.name));
    expect(qa('.theme-drop')).toHaveLength(0);
    expect(q('.theme-ask')!.textContent).toBe('让 Agent 做一个说清你想要的气质，它写成主题文件，预览立刻就变');
    expect(qa('.eyebrow').map((e) => e.textContent)).toEqual(['文章主题', '排版密度', '正文', '界面外观']);
  });

  it('reflects every value from its properties and hands every choice back', () => {
    const props = render({ themeId: 'celadon', customThemes: [custom], densityId: 'roomy', linkFootnotes: true, appearance: 'dark' });
    expect(qa('.typeset-sub').map((e) => e.textContent)).toEqual(['浅色', '深色', '我的']);
    const card = q('.theme-card.active')!;
    expect(card.getAttribute('title')).toBe('青瓷 — 釉色');
    expect(qa('.swatch-check')).toHaveLength(1);
    expect(checked('.seg-btn')).toEqual(['宽松', '深色']);
    const segs = qa('.segmented');
    expect([segs[0].style.getPropertyValue('--seg-n'), segs[0].style.getPropertyValue('--seg-i')]).toEqual(['3', '2']);
    expect(q('.switch-row')!.getAttribute('aria-checked')).toBe('true');

    click(card);
    click(qa('.theme-card').find((e) => e.querySelector('.theme-card-name')!.textContent === '暗夜终端')!);
    click(q('.theme-drop'));
    click(qa('.seg-btn').find((e) => e.textContent === '紧凑')!);
    click(q('.switch-row'));
    click(qa('.seg-btn').find((e) => e.textContent === '跟随系统')!);
    click(q('.theme-ask'));
    expect((props.onThemeChange as ReturnType<typeof vi.fn>).mock.calls).toEqual([['celadon'], ['dark']]);
    expect(props.onDeleteTheme).toHaveBeenCalledWith('celadon');
    expect(q('.theme-drop')!.getAttribute('aria-label')).toBe('删掉主题 青瓷');
    expect(props.onDensityChange).toHaveBeenCalledWith('compact');
    expect(props.onLinkFootnotes).toHaveBeenCalledWith(false);
    expect(props.onAppearance).toHaveBeenCalledWith('system');
    expect(props.onAskAgent).toHaveBeenCalledTimes(1);
  });

  it('an unknown theme or density checks nothing and puts the highlight first', () => {
    render({ themeId: 'gone', densityId: 'huge' });
    expect(checked('.theme-card')).toEqual([]);
    expect(checked('.seg-btn')).toEqual(['跟随系统']);
    expect(qa('.segmented')[0].style.getPropertyValue('--seg-i')).toBe('0');
  });
});

describe('themeSwatchHeading', () => {
  const over = (heading: Partial<Theme['heading']>, extra: Partial<Theme> = {}): Theme => {
    const base = builtinTheme('classic');
    return { ...base, ...extra, heading: { ...base.heading, ...heading } };
  };
  it.each<[string, Theme, string | null, boolean, Record<string, string>]>([
    ['numbered', over({ decor: 'numbered' }), '01', false, {}],
    ['marker without glyph', over({ decor: 'marker', markerGlyph: undefined }), '▍', false, {}],
    ['marker glyph', builtinTheme('dark'), '$', false, {}],
    ['band without accentSoft', over({ decor: 'band' }), null, false, { background: '#d97757' }],
    ['center-rule', builtinTheme('ink'), null, true, { borderBottom: '2px solid #4a6b52' }],
    ['align center', over({ align: 'center' }), null, true, {}],
    ['left-bar', builtinTheme('indigo'), null, false, { borderLeft: '3px solid #3f6ecc', paddingLeft: '5px' }],
  ])('%s', (_, theme, prefix, center, style) => {
    const head = themeSwatchHeading(theme);
    expect([head.prefix, head.center]).toEqual([prefix, center]);
    expect(head.style).toMatchObject({ fontFamily: theme.heading.font, color: theme.heading.color, ...style });
  });
});
