// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { articleChunks, previewSafeNodes, renderArticle, splitArticle, stripArticleTitle } from '../render';
import { patchArticle, type ShownChunk } from './articlePatch';

// A log pasted into a draft: one paragraph of thousands of soft-broken lines, the draft's own
// inline HTML written into the line `at` when given.
function log(lines: number, raw?: { at: number; html: string }): string {
  const out: string[] = [];
  for (let i = 0; i < lines; i++)
    out.push(`${i},2026-12-${String((i % 28) + 1).padStart(2, '0')},sensor-${i % 97},ok,${(i * 7919) % 100000}`);
  if (raw) out[raw.at] += raw.html;
  return out.join('\n');
}

/** What sanitising the whole article shows. */
function whole(body: string): string {
  const box = document.createElement('div');
  box.append(...previewSafeNodes(document, body));
  return box.innerHTML;
}

/** The article as the preview shows it, from its chunks; `steps`, when given, patches it in slices of that many. */
function shown(body: string, from?: { container: Element; shown: ShownChunk[] }, steps = Infinity) {
  const container = from?.container ?? document.createElement('div');
  const next = articleChunks(body);
  let now = from?.shown ?? [];
  do now = patchArticle(container, now, next, steps);
  while (now.length !== next.length || now.some((c, i) => c.key !== next[i].key));
  return { container, shown: now, chunks: next.length };
}

const article = (md: string) => stripArticleTitle(renderArticle(md).body);

describe('a long paragraph in the preview', () => {
  const lines = 4000;
  it.each([
    ['after the title taken off', `# 日志\n\n${log(lines)}\n`],
    ['after another paragraph', `# 日志\n\n短的一段。\n\n${log(lines)}\n`],
    [
      'with a span the draft left open by a stray end tag',
      `# 日志\n\n${log(lines, { at: 1000, html: ' <span style="display:none">藏</b>' })}\n`,
    ],
    ['with spans nested and closed', `# 日志\n\n${log(lines, { at: 1000, html: ' <span><b>粗</b> <i>斜</i></span> <br>' })}\n`],
  ])('is one paragraph element holding its runs, as the whole render: %s', (_what, md) => {
    const body = article(md);
    const view = shown(body);
    expect(view.chunks).toBeGreaterThan(4);
    expect(view.container.innerHTML).toBe(whole(body));
  });

  it.each([
    ['text before it and after it', (p: string) => `开头的字\n${p}\n结尾的字`],
    ['blanks before it', (p: string) => `\n \n${p}`],
  ])('is cut into runs with %s', (_what, around) => {
    const body = around(article(log(lines)));
    const view = shown(body);
    expect(view.chunks).toBeGreaterThan(4);
    expect(view.container.innerHTML).toBe(whole(body));
  });

  it.each([
    ['a link left open by a stray end tag', ' <a href="https://example.com/x">链接</b>', 3],
    ['an end tag for an element open under another', ' <b><i>斜</b>粗</i>', 3],
  ])('is not cut where the parser rebuilds elements: %s', (_what, html, most) => {
    const body = article(`# 日志\n\n短的一段。\n\n${log(lines, { at: 1000, html })}\n`);
    const view = shown(body);
    expect(view.chunks).toBeLessThanOrEqual(most);
    expect(view.container.innerHTML).toBe(whole(body));
  });

  const edit = (at: number, text: string) => {
    const md = log(lines).split('\n');
    md[at] += text;
    return `# 日志\n\n短的一段。\n\n${md.join('\n')}\n`;
  };
  it.each([
    ['a key in its middle', edit(2000, '字'), Infinity],
    ['a key in its first run', edit(3, '字'), Infinity],
    ['a key in its last run', edit(lines - 2, '字'), Infinity],
    ['a hundred lines pasted', edit(2000, '\n' + log(100)), 2],
    ['a blank line splitting it in two long ones', edit(2000, '\n'), 3],
    ['a blank line near its start', edit(2, '\n'), 3],
    ['a blank line near its end', edit(lines - 3, '\n'), Infinity],
    ['a heading line made of its middle', edit(2000, '\n\n## 中间\n'), 1],
    ['the title taken away', log(lines) + '\n', 5],
  ])('ends as the whole render after an edit: %s', (_what, md, slice) => {
    const before = shown(article(`# 日志\n\n短的一段。\n\n${log(lines)}\n`));
    const body = article(md);
    const after = shown(body, before, slice);
    expect(after.container.innerHTML).toBe(whole(body));
  });

  // The draft with its lines changed by `change`, after the title alone or after another paragraph.
  const changed = (change: (md: string[]) => void, short = '') => {
    const md = log(lines).split('\n');
    change(md);
    return `# 日志\n\n${short}${md.join('\n')}\n`;
  };
  const longest = (el: Element) =>
    Array.from(el.children).reduce((a, b) => ((b.textContent ?? '').length > (a.textContent ?? '').length ? b : a));
  const none = () => {};
  it.each<[string, (md: string[]) => void, (md: string[]) => void, string]>([
    ['a key in its middle', none, (md) => (md[2000] += '字'), ''],
    ['a key in its first line', none, (md) => (md[0] += '字'), ''],
    ['a hundred lines pasted', none, (md) => (md[2000] += '\n' + log(100)), ''],
    ['a thousand lines pasted taken out again', (md) => (md[2000] += '\n' + log(1000)), none, ''],
    ['its first lines split off', none, (md) => (md[1] += '\n'), ''],
    ['its first lines joined to it again', (md) => (md[1] += '\n'), none, ''],
    ['its first lines split off after another paragraph', none, (md) => (md[1] += '\n'), '短的一段。\n\n'],
  ])('keeps its element and the text nodes an edit changed: %s', (_what, from, to, short) => {
    const before = shown(article(changed(from, short)));
    const paragraph = longest(before.container);
    const texts = new Set(Array.from(paragraph.childNodes).filter((n) => n.nodeType === Node.TEXT_NODE));
    const body = article(changed(to, short));
    const after = shown(body, before);
    expect(after.container.innerHTML).toBe(whole(body));
    expect(longest(after.container)).toBe(paragraph);
    const now = Array.from(paragraph.childNodes).filter((n) => n.nodeType === Node.TEXT_NODE);
    expect(now.filter((n) => !texts.has(n)).length).toBeLessThanOrEqual(Math.max(0, now.length - texts.size));
  });

  it('changes only the text that moved when its first lines are split off', () => {
    const before = shown(article(changed(none)));
    const replace = vi.spyOn(CharacterData.prototype, 'replaceData');
    try {
      shown(article(changed((md) => (md[1] += '\n'))), before);
      const changedChars = replace.mock.calls.reduce((n, [, count, data]) => n + count + data.length, 0);
      expect(changedChars).toBeLessThan(2000);
    } finally {
      replace.mockRestore();
    }
  });

  it('rebuilds only the run a key fell in', () => {
    const md = log(lines).split('\n');
    const before = shown(article(`# 日志\n\n${md.join('\n')}\n`));
    md[2000] += '字';
    const parse = vi.spyOn(DOMParser.prototype, 'parseFromString');
    try {
      shown(article(`# 日志\n\n${md.join('\n')}\n`), before);
      const parsed = parse.mock.calls.reduce((n, [text]) => n + String(text).length, 0);
      expect(parsed).toBeLessThan(40_000);
    } finally {
      parse.mockRestore();
    }
  });

  it('takes the chunks the worker cuts after the title', () => {
    expect(splitArticle(renderArticle(`# 日志\n\n${log(lines)}\n`).body).chunks.length).toBeGreaterThan(4);
  });
});
