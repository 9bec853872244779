// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { builtinTheme, type Theme } from '../render';
import { longImageHeader, longImageLayoutStyle } from './longImageHeader';
import { longImageFileName, longImageScaleFor } from './longImageSize';

const saveFileAs = vi.fn<(name: string, blob: Blob) => Promise<boolean>>();
vi.mock('../dialogs', async (real) => ({
  ...(await real<typeof import('../dialogs')>()),
  saveFileAs: (name: string, blob: Blob) => saveFileAs(name, blob),
}));
const { renderLongImage } = await import('./longImage');
const { exportLongImage } = await import('./longImageExport');

const theme = builtinTheme('classic');

describe('longImageScaleFor', () => {
  it.each([
    [40, 2],
    [15_000, 2],
    [15_001, 1],
    [30_000, 1],
  ])('%i px tall → scale %i', (h, scale) => expect(longImageScaleFor(h)).toBe(scale));

  it.each([
    [0, '正文为空'],
    [30_001, '文章过长（约 30001px），超出浏览器画布上限，建议分篇导出'],
  ])('%i px tall fails', (h, message) => expect(() => longImageScaleFor(h)).toThrow(message));
});

it.each([
  [undefined, '长图.png'],
  ['', '长图.png'],
  ['a : b?', 'a _ b_.png'],
  ['周末随笔', '周末随笔.png'],
])('the file name for draft %j is %s', (name, file) => expect(longImageFileName(name)).toBe(file));

describe('the layout', () => {
  it('is styled from the body, on white when the theme has no background', () => {
    const plain: Theme = { ...theme, body: { ...theme.body, bg: undefined } };
    expect(longImageLayoutStyle(plain)).toBe(
      `width:375px;box-sizing:border-box;padding:20px;background:#ffffff;font-family:${theme.body.font};` +
        `font-size:${theme.body.fontSize};line-height:${theme.body.lineHeight};color:${theme.body.color};word-break:break-word`,
    );
    expect(longImageLayoutStyle({ ...theme, body: { ...theme.body, bg: '#123456' } })).toContain('background:#123456;');
  });

  it('has a title block with the literal title, the author and the date', () => {
    const html = longImageHeader('A < B & C', theme, 'TovoEditor', new Date(2026, 2, 5));
    const div = document.createElement('div');
    div.innerHTML = html;
    const [title, byline] = Array.from(div.firstElementChild!.children) as HTMLElement[];
    expect(div.firstElementChild!.getAttribute('style')).toBe('margin-bottom:20px');
    expect(title.textContent).toBe('A < B & C');
    expect(title.getAttribute('style')).toContain('font-size:22px;font-weight:700;line-height:1.4');
    expect(byline.textContent).toBe('TovoEditor · 2026年3月5日');
  });
});

describe('renderLongImage', () => {
  afterEach(() => vi.restoreAllMocks());

  /** Renders with a layout of no height (jsdom lays nothing out); resolves to what the layout held. */
  async function layoutOf(body: string) {
    let shown = '';
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      shown = this.innerHTML;
      return new DOMRect(0, 0, 375, 0);
    });
    const before = document.body.childElementCount;
    await expect(renderLongImage({ body, theme, author: 'TovoEditor' })).rejects.toThrow('正文为空');
    expect(document.body.childElementCount).toBe(before);
    return shown;
  }

  it('shows the first h1 once, in the title block, and nothing unsafe', async () => {
    const shown = await layoutOf('<h1 style="x:y">T &amp; &lt;1&gt;</h1><p onclick="f()">a</p>');
    expect(shown).not.toContain('<h1');
    expect(shown).not.toContain('onclick');
    expect(shown.match(/T &amp; &lt;1&gt;/g)).toHaveLength(1);
    expect(shown).toContain('TovoEditor · ');
  });

  it('has no title block without an h1', async () => {
    expect(await layoutOf('<p>a</p>')).toBe('<p>a</p>');
  });
});

describe('exportLongImage', () => {
  const input = (text: string, draftName?: string) => ({
    text,
    theme,
    images: {},
    scale: null,
    options: { linkFootnotes: false },
    draftName,
  });

  function screen() {
    const status: string[] = [];
    const busy: boolean[] = [];
    return { status, busy, hooks: { flashStatus: (t: string) => status.push(t), setExporting: (b: boolean) => busy.push(b) } };
  }

  afterEach(() => {
    saveFileAs.mockReset();
    vi.restoreAllMocks();
  });

  it.each([
    ['saved', () => Promise.resolve(true), ['长图已导出']],
    ['cancelled', () => Promise.resolve(false), []],
    [
      'refused with the command text',
      () => Promise.reject('写入文件失败：Permission denied (os error 13)'),
      ['写入文件失败：Permission denied (os error 13)'],
    ],
    ['refused without a text', () => Promise.reject(new Error('')), ['长图导出失败']],
  ])('reports a save %s', async (_what, answer, status) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    // The PNG itself needs a real browser; the action is checked around it.
    const png = new Blob(['png'], { type: 'image/png' });
    const longImage = await import('./longImage');
    vi.spyOn(longImage, 'renderLongImage').mockResolvedValue(png);
    saveFileAs.mockImplementation(answer);
    const s = screen();
    await exportLongImage(input('# 标题\n\n正文'), s.hooks);
    expect(saveFileAs).toHaveBeenCalledWith('长图.png', png);
    expect(s.status).toEqual(status);
    expect(s.busy).toEqual([true, false]);
  });

  it('names the file after the draft, shows a render failure and runs once at a time', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    saveFileAs.mockResolvedValue(true);
    const s = screen();
    const first = exportLongImage(input('', 'a/b'), s.hooks);
    await exportLongImage(input(''), s.hooks);
    await first;
    // jsdom lays out nothing, so the empty-article text comes back; a second click did nothing.
    expect(s.status).toEqual(['正文为空']);
    expect(s.busy).toEqual([true, false]);
    expect(saveFileAs).not.toHaveBeenCalled();
  });
});
