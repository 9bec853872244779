import { afterEach, describe, expect, it } from 'vitest';
import { defineLanguageFacet, ensureSyntaxTree, Language, LanguageSupport } from '@codemirror/language';
import type { Extension } from '@codemirror/state';
import { Emoji, GFM, parser as baseParser, Subscript, Superscript, type MarkdownParser } from '@lezer/markdown';
import { TreeFragment, type Tree } from '@lezer/common';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { firstScreenMarkdownMode, isFullMarkdownMode, loadFullMarkdownMode, markdownMode } from './markdownMode';
import { PARAGRAPH_LINES } from './paragraphCap';
import { editorSetup, settleLanguage } from './setup';

const hooks = { onUserChange() {}, onDocChange() {}, imageNames: () => [] };
const views: EditorView[] = [];
afterEach(() => {
  while (views.length) views.pop()!.destroy();
});

function treeOf(state: EditorState): string {
  return ensureSyntaxTree(state, state.doc.length, 10_000)!.toString();
}

function viewOf(doc: string, cursor = doc.length) {
  const setup = editorSetup(hooks);
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({ doc, selection: EditorSelection.cursor(cursor), extensions: setup.extensions }),
  });
  views.push(view);
  return { view, setup };
}

function press(view: EditorView, key: string): void {
  runScopeHandlers(view, new KeyboardEvent('keydown', { key }), 'editor');
}

// Plain Markdown of every kind the grammar extensions add, and what only the full mode parses
// further: HTML, and fenced code in a listed language.
const plain = [
  '# Title\n\nSome *emphasis*, **strong**, `code` and a [link](https://example.com).',
  '- one\n- [x] done\n  1. nested\n\n> quote\n\n---\n\n~~struck~~ H~2~O x^2^ :smile:',
  '| a | b |\n| --- | :-: |\n| 1 | 2 |\n\n![img](cover.png "t")\n\n    indented code\n\n```\nbare fence\n```',
];
const rich = ['<div class="x">\n<b>bold</b>\n</div>\n\ntext <span style="color:red">red</span>', '```css\na { color: red }\n```'];

describe('the two-step Markdown mode', () => {
  it('starts with the first screen’s mode, which parses plain Markdown as the full mode does', async () => {
    expect(isFullMarkdownMode(markdownMode())).toBe(false);
    const full = (await loadFullMarkdownMode())!;
    expect(full).not.toBeNull();
    expect(markdownMode()).toBe(full);
    for (const doc of plain) {
      expect(treeOf(EditorState.create({ doc, extensions: firstScreenMarkdownMode }))).toBe(
        treeOf(EditorState.create({ doc, extensions: full })),
      );
    }
  });

  it.each([
    ['a list continued by Enter', '- one', 'Enter'],
    ['a quote continued by Enter', '> one', 'Enter'],
    ['list markup removed by Backspace', '- ', 'Backspace'],
    ['HTML parsed as HTML', rich[0], ''],
    ['fenced code in a listed language', rich[1], ''],
  ])('an editor that started with the first screen’s mode settles on the full one: %s', async (_name, doc, key) => {
    await loadFullMarkdownMode();
    // As the first screen's editor starts; one made now (the reference) starts with the full mode.
    const early = viewOf(doc);
    early.view.dispatch({ effects: early.setup.languageSlot.reconfigure(firstScreenMarkdownMode) });
    await settleLanguage(early.view, early.setup);
    const reference = viewOf(doc).view;
    for (const view of [early.view, reference]) if (key) press(view, key);
    const [settled, full] = [early.view.state, reference.state];
    expect(settled.doc.toString()).toBe(full.doc.toString());
    expect(treeOf(settled)).toBe(treeOf(full));
    expect(settled.languageDataAt('autocomplete', settled.doc.length).length).toBe(
      full.languageDataAt('autocomplete', full.doc.length).length,
    );
  });
});

describe('a paragraph of thousands of lines', () => {
  // The mode's own grammar, and an inline parser after its own that counts the positions the
  // inline syntax is read at.
  function counting(mode: Extension) {
    const language = mode instanceof LanguageSupport ? mode.language : (mode as Language);
    const count = { read: 0 };
    const parser = (language.parser as MarkdownParser).configure({
      parseInline: [{ name: 'Count', parse: () => (count.read++, -1) }],
    });
    return { count, language: new Language(defineLanguageFacet(), parser, [], 'markdown') };
  }
  const modes: [string, () => Promise<Extension>][] = [
    ['the first screen’s mode', () => Promise.resolve(firstScreenMarkdownMode)],
    ['the full mode', () => loadFullMarkdownMode() as Promise<Extension>],
  ];
  // A log pasted as one paragraph.
  const lines = Array.from({ length: 40_000 }, (_, i) => `${i},2026-12-01,sensor-${i % 97},ok,${i * 7}`);
  const doc = '# 日志\n\n' + lines.join('\n') + '\n';

  it.each(modes)('is read a run of lines at a time, the steps between them the editor’s to pause at: %s', async (_what, mode) => {
    const { count, language } = counting(await mode());
    const parse = language.parser.startParse(doc);
    let most = 0;
    let steps = 0;
    for (let done = null; !done; steps++) {
      count.read = 0;
      done = parse.advance();
      most = Math.max(most, count.read);
    }
    // Every line's inline syntax is read, and no step reads more than a run of them.
    expect(steps).toBeGreaterThan(lines.length / PARAGRAPH_LINES);
    expect(most).toBeGreaterThan(0);
    expect(most).toBeLessThan(doc.length / 10);
  });

  it.each(modes)('after a line added near its top, reads again only the runs around the edit: %s', async (_what, mode) => {
    const { count, language } = counting(await mode());
    const run = (text: string, fragments?: readonly TreeFragment[]) => {
      const parse = language.parser.startParse(text, fragments);
      let tree: Tree | null = null;
      while (!tree) tree = parse.advance();
      return tree;
    };
    const tree = run(doc);
    // Enter at the end of the paragraph's second line.
    const at = doc.indexOf('\n', doc.indexOf('1,2026'));
    const edited = doc.slice(0, at) + '\n' + doc.slice(at);
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }]);
    count.read = 0;
    run(edited, fragments);
    expect(count.read).toBeGreaterThan(0);
    expect(count.read).toBeLessThan(edited.length / 10);
  });
});

describe('blocks of hundreds or thousands of lines in the editor’s syntax tree', () => {
  // The first screen's grammar, and the same grammar with no cut.
  const uncut = new Language(defineLanguageFacet(), baseParser.configure([GFM, Subscript, Superscript, Emoji]), [], 'markdown');
  const many = (n: number, line: (i: number) => string) => Array.from({ length: n }, (_, i) => line(i + 2)).join('\n');
  it.each([
    ['a plain paragraph of 1,500 lines', many(1500, (i) => `${i},2026-12-01,ok *${i}*`)],
    ['a table of 250 rows', '| n | value |\n| --- | --- |\n' + many(250, (i) => `| ${i} | v${i * 7} |`)],
    ['a table of 5,000 rows', 'n | value\n--- | ---\n' + many(5000, (i) => `n${i} | v${i * 7}`)],
    ['a quote of 260 lazy lines', '> quoted\n' + many(259, (i) => `lazy ${i} *on*`)],
    ['a quote of 5,000 lazy lines', '> quoted\n' + many(4999, (i) => `lazy ${i} *on*`)],
    ['a heading of 300 lines', many(300, (i) => `title ${i}`) + '\n==='],
    ['a heading of 5,000 lines', many(5000, (i) => `title ${i}`) + '\n---'],
    ['a paragraph whose lines would open a list', 'steps\n' + many(5000, (i) => `${i}. step ${i}`)],
    // Read again whole at each line by the grammar itself: a few thousand lines are slow enough.
    ['a link reference whose title runs over 2,100 lines', '[ref]: /u "a title\n' + many(2100, (i) => `title line ${i}`) + '"'],
    ['a paragraph whose lines would define links', 'refs\n' + many(5000, (i) => `[r${i}]: /u${i}`)],
  ])('keeps the nodes of the grammar with no cut: %s', (_, body) => {
    const doc = `# 标题\n\n${body}\n\nafter\n`;
    const cut = treeOf(EditorState.create({ doc, extensions: firstScreenMarkdownMode }));
    expect(cut).toBe(treeOf(EditorState.create({ doc, extensions: uncut })));
  });
});
