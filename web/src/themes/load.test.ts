import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, createElement, useState } from 'react';
import { createRoot } from 'react-dom/client';

const shell = vi.hoisted(() => ({
  invokeCommand: vi.fn<(name: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  listenEvent: vi.fn<(name: string, handler: (payload: unknown) => void) => Promise<() => void>>(),
}));
vi.mock('../shell', () => shell);
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

import { renderArticle, type Theme } from '../render';
import { askAgentForTheme, deleteThemeAction, newlyAddedTheme, themeInUse, useSelectNewCustomTheme } from './actions';
import { themeGuideText } from './guide';
import { loadCustomThemes } from './load';
import { useCustomThemes } from './useCustomThemes';
import { validateThemeFile } from './validate';

const t = (id: string, name = id) => ({ id, name });

beforeEach(() => {
  shell.invokeCommand.mockReset();
  shell.listenEvent.mockReset();
});
afterEach(() => vi.restoreAllMocks());

describe('loadCustomThemes', () => {
  it('keeps valid files, the first of one id, sorted by name in Chinese collation', async () => {
    shell.invokeCommand.mockResolvedValue([
      t('c', '青瓷'),
      { id: 'classic', name: '冒名' },
      'not a theme',
      t('a', '暗夜'),
      { ...t('c', '重复'), accent: '#000' },
      t('b', '白鹭'),
    ]);
    const list = await loadCustomThemes();
    expect(shell.invokeCommand).toHaveBeenCalledWith('themes_read');
    // 暗 (àn) < 白 (bái) < 青 (qīng) in pinyin order; by code point 白 would come first.
    expect(list.map((x) => [x.id, x.name])).toEqual([
      ['a', '暗夜'],
      ['b', '白鹭'],
      ['c', '青瓷'],
    ]);
  });

  it('a failed read gives an empty list and a warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.invokeCommand.mockRejectedValue('boom');
    await expect(loadCustomThemes()).resolves.toEqual([]);
    expect(warn).toHaveBeenCalledWith('自定义主题读不了', 'boom');
  });
});

function mount(node: ReturnType<typeof createElement>) {
  const host = document.createElement('div');
  const root = createRoot(host);
  act(() => root.render(node));
  return () => act(() => root.unmount());
}

describe('useCustomThemes', () => {
  it('is null until loaded, reloads on every themes:change, and unsubscribes on unmount', async () => {
    let emit: (() => void) | null = null;
    const stop = vi.fn();
    shell.listenEvent.mockImplementation(async (name, handler) => {
      expect(name).toBe('themes:change');
      emit = () => handler(null);
      return stop;
    });
    shell.invokeCommand.mockResolvedValueOnce([t('a')]).mockResolvedValueOnce([t('a'), t('b')]);
    const seen: (Theme[] | null)[] = [];
    function Probe() {
      seen.push(useCustomThemes());
      return null;
    }
    const unmount = mount(createElement(Probe));
    expect(seen[0]).toBeNull();
    await act(async () => {});
    expect(seen[seen.length - 1]!.map((x) => x.id)).toEqual(['a']);
    await act(async () => emit!());
    expect(seen[seen.length - 1]!.map((x) => x.id)).toEqual(['a', 'b']);
    unmount();
    expect(stop).toHaveBeenCalledTimes(1);
  });
});

describe('selecting a theme that just appeared', () => {
  const list = (...ids: string[]) => ids.map((id) => ({ id }) as Theme);
  it.each<[string, Set<string> | null, Theme[], string | null]>([
    ['first load selects nothing', null, list('a', 'b'), null],
    ['a new id is selected', new Set(['a']), list('a', 'n'), 'n'],
    ['the first new one in list order', new Set(['a']), list('x', 'a', 'y'), 'x'],
    ['an edit of an existing theme keeps the selection', new Set(['a', 'b']), list('a', 'b'), null],
    ['a removal selects nothing', new Set(['a', 'b']), list('a'), null],
  ])('%s', (_, previous, next, expected) => {
    expect(newlyAddedTheme(previous, next)?.id ?? null).toBe(expected);
  });

  it('the hook remembers the ids between lists', () => {
    const select = vi.fn();
    let setList: (l: Theme[] | null) => void = () => {};
    function Probe() {
      const [l, set] = useState<Theme[] | null>(null);
      setList = set;
      useSelectNewCustomTheme(l, select);
      return null;
    }
    const unmount = mount(createElement(Probe));
    act(() => setList(list('a')));
    act(() => setList(list('a')));
    act(() => setList(list('a', 'b')));
    unmount();
    expect(select.mock.calls).toEqual([['b']]);
  });
});


describe('themeInUse', () => {
  const custom = [{ id: 'celadon', name: '青瓷' } as Theme];
  it.each<[Theme[] | null, string, string]>([
    [custom, 'celadon', 'celadon'],
    [null, 'celadon', 'classic'],
    [custom, 'dark', 'dark'],
    [custom, 'Celadon', 'classic'],
  ])('%#: %s', (list, id, expected) => {
    expect(themeInUse(list, id).id).toBe(expected);
  });
});

describe('theme actions', () => {
  it.each<[string, string, string[], string[]]>([
    ['deleting the selected theme selects classic', 'celadon', ['classic'], ['主题已删掉']],
    ['deleting another keeps the selection', 'dark', [], ['主题已删掉']],
  ])('%s', async (_, current, selected, flashed) => {
    shell.invokeCommand.mockResolvedValue(null);
    const selectTheme = vi.fn();
    const flashStatus = vi.fn();
    await deleteThemeAction('celadon', { currentThemeId: () => current, selectTheme, flashStatus });
    expect(shell.invokeCommand).toHaveBeenCalledWith('theme_delete', { id: 'celadon' });
    expect(selectTheme.mock.calls.flat()).toEqual(selected);
    expect(flashStatus.mock.calls.flat()).toEqual(flashed);
  });

  it.each<[unknown, string]>([
    ['删不掉主题：Permission denied (os error 13)', '删不掉主题：Permission denied (os error 13)'],
    ['', '删不掉主题'],
    [undefined, '删不掉主题'],
  ])('a failed delete shows %j as %j and selects nothing', async (err, text) => {
    shell.invokeCommand.mockRejectedValue(err);
    const selectTheme = vi.fn();
    const flashStatus = vi.fn();
    await deleteThemeAction('celadon', { currentThemeId: () => 'celadon', selectTheme, flashStatus });
    expect(selectTheme).not.toHaveBeenCalled();
    expect(flashStatus.mock.calls).toEqual([[text]]);
  });

  it('asking the agent writes the guide and seeds the prompt with its paths', async () => {
    shell.invokeCommand.mockResolvedValue({ dir: '/c/themes', guide: '/c/themes/GUIDE.md' });
    const openAgent = vi.fn();
    await askAgentForTheme({ flashStatus: vi.fn(), openAgent });
    expect(shell.invokeCommand).toHaveBeenCalledWith('themes_guide_write', { text: themeGuideText });
    const seed = openAgent.mock.calls[0][0];
    expect(typeof seed.at).toBe('number');
    expect(seed.text).toBe(
      '帮我做一个公众号文章主题。\n\n格式、全部字段和一个完整示例都在 /c/themes/GUIDE.md，动手前先读它。\n' +
        '主题文件写到 /c/themes 下面，文件名就是主题的 id（比如 celadon.json）。\n' +
        '存盘我这边预览立刻会变，我看了会告诉你哪儿再改，你改同一个文件就行。\n\n我想要：',
    );
  });

  it('a failed guide write is shown and the agent is not opened', async () => {
    shell.invokeCommand.mockRejectedValue(new Error(''));
    const openAgent = vi.fn();
    const flashStatus = vi.fn();
    await askAgentForTheme({ flashStatus, openAgent });
    expect(flashStatus.mock.calls).toEqual([['写不了主题说明']]);
    expect(openAgent).not.toHaveBeenCalled();
  });
});

describe('the guide text', () => {
  it('lists every base and carries classic with its palette elided, and its example is a valid theme', () => {
    expect(themeGuideText.startsWith('# TovoEditor · 主题文件格式\n')).toBe(true);
    expect(themeGuideText).toContain('- `night-sakura`（夜樱）：居中标题 + 『』引文 + ✦ 分隔，夜里的樱');
    expect(themeGuideText).toContain('"codePalette": {\n    "…": "见下文"\n  }');
    const example = JSON.parse(/```json\n([\s\S]*?)\n```/.exec(themeGuideText)![1]);
    const theme = validateThemeFile(example)!;
    expect([theme.id, theme.heading.decor, theme.quote.style, theme.list.bullet, theme.hr.width]).toEqual([
      'celadon',
      'numbered',
      'bracket',
      '▸',
      '20%',
    ]);
  });

  it('names, for each quote style, exactly the members the renderer ignores', () => {
    const values: Record<string, string> = {
      borderLeft: '4px solid #040506',
      background: '#010203',
      borderRadius: '7px',
      padding: '9px 11px',
    };
    const rows = themeGuideText.split('\n').filter((l) => /^\| `(bar|card|bracket|pull)` \|/.test(l));
    expect(rows).toHaveLength(4);
    for (const row of rows) {
      const cells = row.split('|').map((c) => c.trim());
      const style = cells[1].replace(/`/g, '');
      const ignored = new Set(Array.from(cells[3].matchAll(/`(\w+)`/g), (m) => m[1]));
      const theme = validateThemeFile({ id: 'q', name: 'Q', quote: { style, ...values } })!;
      const open = /<blockquote[^>]*style="([^"]*)"/.exec(renderArticle('> q', theme).body)![1];
      for (const [member, value] of Object.entries(values)) {
        expect([style, member, open.includes(value)]).toEqual([style, member, !ignored.has(member)]);
      }
    }
  });
});
