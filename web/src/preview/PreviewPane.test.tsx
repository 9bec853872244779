// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { createScrollSync, type ScrollSync } from '../editor';
import { builtinTheme, classicTheme, loadHighlighter, renderArticle, type Theme } from '../render';
import { bylineDate } from './paneTexts';
import { GROUPED_MIN } from './articleGroups';
import { articleChunks, patchArticle } from './articlePatch';
import { FIRST_SLICE } from './articleFill';
import { PreviewPane, type PreviewPaneProps } from './PreviewPane';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let mount: Root;
let paneWidth = 600;
let frames: Array<FrameRequestCallback | null>;

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  mount = createRoot(host);
  paneWidth = 600;
  frames = [];
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const width = this.classList.contains('preview-side') ? paneWidth : 0;
    return { x: 0, y: 0, top: 0, left: 0, bottom: 0, right: width, width, height: 0, toJSON: () => ({}) } as DOMRect;
  });
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => {
    frames[id - 1] = null;
  });
});

afterEach(() => {
  act(() => mount.unmount());
  host.remove();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** The pane's props, its article given by its body and image flag. */
function props({
  body = '<h1 data-line="0" style="color:red">标题 <em style="x:y">甲</em></h1><p data-line="2" style="margin:0">正文</p>',
  hasImage = false,
  ...over
}: Partial<Omit<PreviewPaneProps, 'article'>> & { body?: string; hasImage?: boolean } = {}): PreviewPaneProps {
  return {
    article: { body, hasImage },
    theme: classicTheme,
    densityName: '标准',
    resizeKey: 'split:70.1',
    sync: createScrollSync(),
    ...over,
  };
}

const render = (p: PreviewPaneProps) => act(() => mount.render(<PreviewPane {...p} />));
const q = (sel: string) => host.querySelector(sel);
const pending = () => frames.filter(Boolean).length;

describe('PreviewPane', () => {
  it('draws the head, the phone chrome and the article without its title', () => {
    render(props({ theme: builtinTheme('classic'), densityName: '宽松' }));
    const root = q('section')!;
    expect(root.className).toBe('split-pane surface preview-side');
    expect(q('.pane-path')!.getAttribute('title')).toBe('在顶栏的「排版」里更换');
    expect([...host.querySelectorAll('.pane-path span')].map((s) => [s.className, s.textContent])).toEqual([
      ['seg last', classicTheme.name],
      ['seg', '宽松'],
    ]);
    expect(q('.bar-title')!.textContent).toBe(`文章预览 · ${classicTheme.name}`);
    expect(q('.statusbar')!.textContent).toBe('9:41');
    expect(host.querySelectorAll('.side-btn[aria-hidden="true"]')).toHaveLength(4);
    expect(q('.head-title')!.textContent).toBe('标题 甲');
    expect(q('.check-body')!.innerHTML).toBe('<p data-line="2" style="margin:0">正文</p>');
    expect(q('.meta .author')!.textContent).toBe('TovoEditor');
    expect([...host.querySelectorAll('.article-footer .action')].map((b) => b.textContent)).toEqual([
      '分享',
      '收藏',
      '在看',
      '点赞',
    ]);
  });

  it.each([
    ['no h1', '<p data-line="0" style="a:b">只有正文</p>'],
    ['an empty first h1', '<h1 data-line="0" style="a:b"></h1><p data-line="1" style="a:b">x</p>'],
  ])('with %s it shows "未命名文章" and the body unchanged', (_what, body) => {
    render(props({ body }));
    expect(q('.head-title')!.textContent).toBe('未命名文章');
    expect(q('.check-body')!.innerHTML).toBe(body);
  });

  it('shows the first pieces of a long article at once, the rest after that frame, and ends with the whole of it', () => {
    // Frames stay in the test's own queue.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const body = Array.from({ length: FIRST_SLICE * 3 }, (_, i) => `<p data-line="${i}" style="m:0">段${i}</p>\n`).join('');
      render(props({ body }));
      const article = q('.check-body')!;
      expect(article.children).toHaveLength(FIRST_SLICE);
      // The rest waits for the frame that paints the first pieces.
      act(() => vi.runAllTimers());
      expect(article.children).toHaveLength(FIRST_SLICE);
      act(() => frames.splice(0).forEach((cb) => cb?.(0)));
      act(() => vi.runAllTimers());
      const whole = document.createElement('div');
      patchArticle(whole, [], articleChunks(body));
      expect(article.innerHTML).toBe(whole.innerHTML);
    } finally {
      vi.useRealTimers();
    }
  });

  it('lays out the later pieces of a long article when they come near, then all of them as a plain fill', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.stubGlobal('CSS', { supports: (prop: string, value: string) => prop === 'content-visibility' && value === 'auto' });
    try {
      const body = Array.from({ length: FIRST_SLICE * 4 }, (_, i) => `<p data-line="${i}" style="m:0">段${i}</p>\n`).join('');
      render(props({ body }));
      const article = q('.check-body')!;
      const marked = () => [...article.children].map((el) => el.hasAttribute('data-preview-deferred'));
      expect(marked()).toEqual(Array(FIRST_SLICE).fill(false));
      act(() => frames.splice(0).forEach((cb) => cb?.(0)));
      // The rest is built in tasks and goes in at once; taking the marks off waits for frames.
      act(() => vi.runAllTimers());
      expect(article.children).toHaveLength(FIRST_SLICE * 4);
      expect(marked()).toEqual([...Array(FIRST_SLICE).fill(false), ...Array(FIRST_SLICE * 3).fill(true)]);
      // One slice of marks comes off per painted frame, until none is left.
      for (let i = 0; i < 20 && (frames.some(Boolean) || vi.getTimerCount()); i++) {
        act(() => frames.splice(0).forEach((cb) => cb?.(0)));
        act(() => vi.runOnlyPendingTimers());
      }
      const whole = document.createElement('div');
      patchArticle(whole, [], articleChunks(body));
      expect(article.innerHTML).toBe(whole.innerHTML);
    } finally {
      vi.useRealTimers();
    }
  });

  it('puts fewer built pieces in after a frame that the last ones made dear to the engine', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    // The clock moves only where the test says: each frame's work after its callbacks.
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => clock);
    try {
      const body = Array.from({ length: 1900 }, (_, i) => `<p data-line="${i}" style="m:0">段${i}</p>\n`).join('');
      render(props({ body }));
      const count = () => q('.check-body')!.querySelectorAll('p').length;
      act(() => frames.splice(0).forEach((cb) => cb?.(0)));
      act(() => vi.runAllTimers());
      const steps: number[] = [];
      for (const frameMs of [3, 200, 3]) {
        const before = count();
        act(() => frames.splice(0).forEach((cb) => cb?.(0)));
        clock += frameMs;
        act(() => vi.runOnlyPendingTimers());
        steps.push(count() - before);
      }
      const [cheap, afterDear, again] = steps;
      expect(afterDear).toBeLessThan(cheap / 4);
      expect(again).toBeGreaterThan(afterDear);
      for (let i = 0; i < 100 && (frames.some(Boolean) || vi.getTimerCount()); i++) {
        act(() => frames.splice(0).forEach((cb) => cb?.(0)));
        clock += 3;
        act(() => vi.runOnlyPendingTimers());
      }
      const whole = document.createElement('div');
      patchArticle(whole, [], articleChunks(body));
      expect(q('.check-body')!.innerHTML).toBe(whole.innerHTML);
    } finally {
      vi.useRealTimers();
    }
  });

  // Runs the pane's frames and timers until it has nothing left to do (fake timers).
  const settle = () => {
    for (let i = 0; i < 40 && (frames.some(Boolean) || vi.getTimerCount()); i++) {
      act(() => frames.splice(0).forEach((cb) => cb?.(0)));
      act(() => vi.runAllTimers());
    }
  };
  // The article as one plain fill of all its pieces: what a settled pane must read as.
  const whole = (body: string) => {
    const box = document.createElement('div');
    patchArticle(box, [], articleChunks(body));
    return box.innerHTML;
  };

  it('ends as the full render of the article that replaced a long one still coming in', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.stubGlobal('CSS', { supports: () => true });
    try {
      const para = (n: number, word: string) =>
        Array.from({ length: n }, (_, i) => `<p data-line="${i}" style="m:0">${i % 50 === 7 ? word : '段'}${i}</p>\n`).join('');
      render(props({ body: para(FIRST_SLICE * 5, '甲') }));
      act(() => frames.splice(0).forEach((cb) => cb?.(0)));
      const next = para(FIRST_SLICE * 5 + 3, '乙');
      render(props({ body: next }));
      settle();
      expect(q('.check-body')!.innerHTML).toBe(whole(next));
      // Another long one with the same end, whose first kept piece has no nodes: the rest goes before it.
      const end = '<script>x()</script><p data-line="999">尾</p>\n';
      render(props({ body: next + end }));
      settle();
      const other = para(FIRST_SLICE * 4, '丙') + end;
      render(props({ body: other }));
      settle();
      expect(q('.check-body')!.innerHTML).toBe(whole(other));
    } finally {
      vi.useRealTimers();
    }
  });

  // Long enough that its built pieces go in over several tasks. (A grouped article takes the same
  // way in; its groups' own mending is tested with the groups.)
  it.each([1500])('ends as the full render of an article that came while one of %i pieces was still being put in', (n) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.stubGlobal('CSS', { supports: () => true });
    // Each reading of the clock is 15 ms on: every task does a round or two of its work, so the
    // long article is still going into the container when the next one arrives.
    let clock = 0;
    const now = vi.spyOn(performance, 'now').mockImplementation(() => (clock += 15));
    try {
      const para = (word: string) =>
        Array.from({ length: n }, (_, i) => `<p data-line="${i}" style="m:0">${i % 50 === 7 ? word : '段'}${i}</p>\n`).join('');
      const article = () => q('.check-body')!;
      const count = () => article().querySelectorAll('p').length;
      const shown = () =>
        article().hasAttribute('data-preview-grouped')
          ? [...article().children].map((g) => g.innerHTML).join('')
          : article().innerHTML;
      const first = para('甲');
      render(props({ body: first }));
      for (let i = 0; i < 400 && count() <= n / 3; i++) {
        act(() => frames.splice(0).forEach((cb) => cb?.(0)));
        act(() => vi.advanceTimersToNextTimer());
      }
      // Part of the rest is in, not all of it.
      expect(count()).toBeGreaterThan(n / 3);
      expect(count()).toBeLessThan(n);
      now.mockRestore();
      for (const next of [para('乙'), first.replace('段700<', '改700<')]) {
        render(props({ body: next }));
        settle();
        expect(shown()).toBe(whole(next));
      }
    } finally {
      vi.useRealTimers();
    }
  });

  // A key typed while a long article is still going in: the fill goes on with what it has built
  // and shown, and only the edited piece is built again.
  it.each([
    ['in the part already shown', 100],
    ['in the part still to come', 1400],
  ])('an edit %s replaces only its piece, and the article ends as the full render', (_where, edited) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.stubGlobal('CSS', { supports: () => true });
    const n = 1500;
    let clock = 0;
    const now = vi.spyOn(performance, 'now').mockImplementation(() => (clock += 15));
    try {
      const para = (word: string) =>
        Array.from({ length: n }, (_, i) => `<p data-line="${i}" style="m:0">${i % 50 === 7 ? word : '段'}${i}</p>\n`).join('');
      const article = () => q('.check-body')!;
      const count = () => article().querySelectorAll('p').length;
      const first = para('甲');
      render(props({ body: first }));
      for (let i = 0; i < 400 && count() <= n / 3; i++) {
        act(() => frames.splice(0).forEach((cb) => cb?.(0)));
        act(() => vi.advanceTimersToNextTimer());
      }
      expect(count()).toBeGreaterThan(n / 3);
      expect(count()).toBeLessThan(n);
      now.mockRestore();
      const shownBefore = [...article().querySelectorAll('p')];
      const marks = vi.spyOn(Element.prototype, 'setAttribute');
      const next = first.replace(`段${edited}<`, `改${edited}<`);
      render(props({ body: next }));
      // The shown pieces after the edit stay in place.
      expect(shownBefore.slice(edited + 1).every((p) => p.isConnected)).toBe(true);
      settle();
      expect(article().innerHTML).toBe(whole(next));
      const ps = [...article().querySelectorAll('p')];
      expect(shownBefore.every((p, i) => i === edited || ps[i] === p)).toBe(true);
      // No piece but the edited one was built again: a built piece is marked to be laid out later.
      const built = marks.mock.calls.filter(([name]) => name === 'data-preview-deferred').length;
      expect(built).toBeLessThanOrEqual(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows the first screen of another article at once when it comes while a long one is still going in', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.stubGlobal('CSS', { supports: () => true });
    const n = 1500;
    let clock = 0;
    const now = vi.spyOn(performance, 'now').mockImplementation(() => (clock += 15));
    try {
      const para = (word: string) =>
        Array.from({ length: n }, (_, i) => `<p data-line="${i}" style="m:0">${word}${i}</p>\n`).join('');
      const article = () => q('.check-body')!;
      const ps = () => [...article().querySelectorAll('p')];
      render(props({ body: para('甲') }));
      for (let i = 0; i < 400 && ps().length <= n / 3; i++) {
        act(() => frames.splice(0).forEach((cb) => cb?.(0)));
        act(() => vi.advanceTimersToNextTimer());
      }
      expect(ps().length).toBeLessThan(n);
      now.mockRestore();
      const other = para('乙');
      render(props({ body: other }));
      expect(ps().length).toBeGreaterThanOrEqual(FIRST_SLICE);
      expect(ps().every((p) => p.textContent!.startsWith('乙'))).toBe(true);
      settle();
      expect(article().innerHTML).toBe(whole(other));
    } finally {
      vi.useRealTimers();
    }
  });

  it('puts a very long article in groups that read as the full render, and a short one after it plain again', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const long = Array.from({ length: GROUPED_MIN }, (_, i) =>
        i % 3
          ? `<p data-line="${i}" style="margin:0 0 16px">段${i}</p>\n`
          : `<h2 data-line="${i}" style="margin:28px 0 12px">节${i}</h2>\n`,
      ).join('');
      render(props({ body: long }));
      settle();
      const article = q('.check-body')!;
      expect(article.hasAttribute('data-preview-grouped')).toBe(true);
      expect(article.childElementCount).toBeGreaterThan(1);
      expect([...article.children].map((g) => g.innerHTML).join('')).toBe(whole(long));
      const short = '<p data-line="0" style="margin:0">短</p>\n';
      render(props({ body: short }));
      settle();
      expect(article.hasAttribute('data-preview-grouped')).toBe(false);
      expect(article.innerHTML).toBe(whole(short));
    } finally {
      vi.useRealTimers();
    }
  });

  it('replaces only the code blocks of a long article where they stand when coloured code arrives', async () => {
    const md = Array.from({ length: GROUPED_MIN }, (_, i) =>
      i % 4 === 3 ? '```js\nconst n' + i + ' = ' + i + ';\n```' : '段' + i,
    ).join('\n\n');
    const plain = renderArticle(md).body;
    await loadHighlighter();
    const coloured = renderArticle(md).body;
    expect(coloured).toContain('<span style="color:');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render(props({ body: plain }));
      settle();
      const article = q('.check-body')!;
      const paragraphs = [...article.querySelectorAll('p')];
      render(props({ body: coloured }));
      settle();
      expect([...article.children].map((g) => g.innerHTML).join('')).toBe(whole(coloured));
      // Every piece between the code blocks is the node it was.
      expect([...article.querySelectorAll('p')].filter((p) => !paragraphs.includes(p))).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('lets nothing active through into the page', () => {
    render(props({ body: '<p style="a:b" onclick="x()">p<img src="x.png" onerror="y()"><script>z()</script></p>' }));
    const html = q('.check-body')!.innerHTML;
    expect(html).not.toMatch(/onclick|onerror|script/);
    expect(html).toContain('<img src="x.png">');
  });

  // The copied article is the rendered HTML as it is: a word after the draft's own HTML is shown
  // in the preview where a reader of the copy sees it, and only there.
  it.each([
    ['a script in svg', 'An "<svg>" may hold a "<script>" of its own.', true],
    ['a style in math', 'A "<math>" may hold a "<style>" too.', true],
    ['a style in a select', 'A "<select>" ignores a "<style>", and "</select>" closes it.', true],
    ['a script whose end tag ends only its double escape', '<script>\n<!-- <script></script>', false],
  ])('shows the words the copied article carries after %s', (_what, raw, seen) => {
    const { body, html } = renderArticle(['正文开头', raw, '后文一', '后文二', '- 后文三'].join('\n\n'));
    const copied = new DOMParser().parseFromString(html, 'text/html').body;
    for (const el of copied.querySelectorAll('script, style')) el.remove();
    render(props({ body }));
    const shown = q('.check-body')!.textContent;
    for (const word of ['后文一', '后文二', '后文三']) {
      expect(copied.textContent!.includes(word)).toBe(seen);
      expect(shown.includes(word), word).toBe(seen);
    }
  });

  it('notes images only when the article has one', () => {
    render(props({ hasImage: true }));
    expect(q('.pane-stat.warn')!.textContent).toBe('含图片 · 建议公众号内单独上传');
    render(props({ hasImage: false }));
    expect(q('.pane-stat.warn')).toBeNull();
  });

  it('switches to the desktop frame at 860 px, measured again when the resize key changes', () => {
    paneWidth = 859;
    const p = props();
    render(p);
    const label = () => {
      const stats = host.querySelectorAll('.pane-stat');
      const s = stats[stats.length - 1];
      return [q('section')!.getAttribute('data-width'), s.textContent, s.getAttribute('title')];
    };
    expect(label()).toEqual(['phone', '手机', '面板加宽会切到桌面版式']);
    paneWidth = 860;
    render({ ...p, resizeKey: 'split:50' });
    expect(label()).toEqual(['desktop', '桌面', '面板收窄会切回手机版式']);
    paneWidth = 400;
    render({ ...p, resizeKey: 'preview:50' });
    expect(label()[0]).toBe('phone');
  });

  it('sets the theme variables on the root and removes them when it goes away', () => {
    const root = document.documentElement;
    const noBg: Theme = { ...classicTheme, body: { ...classicTheme.body, bg: undefined }, accent: '#123456' };
    render(props({ theme: noBg }));
    expect(root.style.getPropertyValue('--art-accent')).toBe('#123456');
    expect(root.style.getPropertyValue('--art-bg')).toBe('#ffffff');
    expect(root.style.getPropertyValue('--art-heading')).toBe(classicTheme.heading.color);
    expect(root.style.getPropertyValue('--art-heading-font')).toBe(classicTheme.heading.font);

    render(props({ theme: { ...classicTheme, body: { ...classicTheme.body, bg: '#101010' } } }));
    expect(root.style.getPropertyValue('--art-bg')).toBe('#101010');
    expect(root.style.getPropertyValue('--art-accent')).toBe(classicTheme.accent);

    act(() => mount.unmount());
    for (const name of [
      '--art-accent',
      '--art-heading',
      '--art-ink',
      '--art-hr',
      '--art-foot-text',
      '--art-bg',
      '--art-heading-font',
    ]) {
      expect(root.style.getPropertyValue(name)).toBe('');
    }
    mount = createRoot(host);
  });

  it('follows the editor at most once per frame, and stops with the screen', () => {
    const sync: ScrollSync = createScrollSync();
    render(props({ sync }));
    const scroller = q('.article-scroll') as HTMLElement;
    // The first follow is scheduled on subscribing.
    expect(pending()).toBe(1);
    frames.splice(0).forEach((cb) => cb?.(0));
    for (let i = 0; i < 5; i++) sync.publish({ position: 3, endPosition: 10, atTop: false, atBottom: true });
    expect(pending()).toBe(1);
    Object.defineProperty(scroller, 'scrollHeight', { configurable: true, value: 1234 });
    frames.splice(0).forEach((cb) => cb?.(0));
    expect(scroller.scrollTop).toBe(1234);

    sync.publish({ position: 0, endPosition: 10, atTop: true, atBottom: false });
    expect(pending()).toBe(1);
    act(() => mount.unmount());
    expect(pending()).toBe(0);
    sync.publish({ position: 0, endPosition: 10, atTop: true, atBottom: false });
    expect(pending()).toBe(0);
    mount = createRoot(host);
  });
});

describe('bylineDate', () => {
  it('writes the date without leading zeros', () => {
    expect(bylineDate(new Date(2026, 0, 5))).toBe('2026 年 1 月 5 日');
    expect(bylineDate(new Date(2025, 11, 31))).toBe('2025 年 12 月 31 日');
  });
});
