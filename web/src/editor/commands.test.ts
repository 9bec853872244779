import { afterEach, describe, expect, it } from 'vitest';
import { CompletionContext, type CompletionResult } from '@codemirror/autocomplete';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { fenceText, hrText, insertAtCursor, insertTable, prefixLine, wrapSelection } from './commands';
import { imageCompletion } from './completion';
import { editorSetup } from './setup';

const views: EditorView[] = [];
afterEach(() => {
  while (views.length) views.pop()!.destroy();
});

/** A view over doc; "|" marks the cursor, "[" and "]" a selection. */
function viewOf(marked: string, withSetup = false): EditorView {
  const from = marked.search(/[|[]/);
  const to = marked.includes(']') ? marked.indexOf(']') - 1 : from;
  const doc = marked.replace(/[|[\]]/g, '');
  const extensions = withSetup ? editorSetup({ onUserChange() {}, onDocChange() {}, imageNames: () => [] }).extensions : [];
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({ doc, selection: EditorSelection.single(from, to), extensions }),
  });
  views.push(view);
  return view;
}

/** The document with the selection marked as viewOf reads it. */
function marked(view: EditorView): string {
  const { from, to } = view.state.selection.main;
  const doc = view.state.doc.toString();
  if (from === to) return doc.slice(0, from) + '|' + doc.slice(from);
  return doc.slice(0, from) + '[' + doc.slice(from, to) + ']' + doc.slice(to);
}

describe('toolbar commands', () => {
  it.each([
    ['bold on a word', 'say [hello] now', wrapSelection('**', '**'), 'say **[hello]** now'],
    ['bold on nothing', 'a|b', wrapSelection('**', '**'), 'a**|**b'],
    ['italic on a word', '[word]', wrapSelection('*', '*'), '*[word]*'],
    ['italic on nothing', '|', wrapSelection('*', '*'), '*|*'],
    ['inline code', 'x [y] z', wrapSelection('`', '`'), 'x `[y]` z'],
    ['link on a word', 'see [docs]', wrapSelection('[', '](https://)'), 'see [[docs]](https://)'],
    ['fourth-level heading over a heading', '# Ti|tle', prefixLine('#### '), '#### |# Title'],
    ['quote on the second line', 'one\ntw|o', prefixLine('> '), 'one\n> |two'],
    ['task', 'do| it', prefixLine('- [ ] '), '- [ ] |do it'],
    ['horizontal rule at the cursor, the selection kept as text', 'a[b]c', insertAtCursor(hrText), 'ab\n---\n|c'],
    ['code fence', 'x|', insertAtCursor(fenceText), 'x\n```ts\n\n```\n|'],
  ])('%s', (_name, before, command, after) => {
    const view = viewOf(before);
    expect(command(view)).toBe(true);
    expect(marked(view)).toBe(after);
  });

  it('puts the cursor inside the first body cell of a new table', () => {
    const view = viewOf('text|');
    insertTable(view);
    expect(marked(view)).toBe('text\n| 列 1 | 列 2 | 列 3 |\n| --- | --- | --- |\n| | |  |  |\n');
  });
});

describe('shortcuts', () => {
  const press = (view: EditorView, key: string) => {
    const mac = /Mac/.test(navigator.platform);
    const event = new KeyboardEvent('keydown', { key, ctrlKey: !mac, metaKey: mac, bubbles: true });
    return runScopeHandlers(view, event, 'editor');
  };

  it('Mod-b and Mod-i wrap the selection, ahead of the library bindings', () => {
    const view = viewOf('a [word] b', true);
    expect(press(view, 'b')).toBe(true);
    expect(marked(view)).toBe('a **[word]** b');
    // Mod-i is the library's "select parent syntax" otherwise.
    expect(press(view, 'i')).toBe(true);
    expect(marked(view)).toBe('a ***[word]*** b');
  });
});

describe('imageCompletion', () => {
  const names = ['cover.png', '封面图.jpg', 'a-b_c.webp'];
  const source = imageCompletion(() => names);
  const complete = (doc: string) =>
    source(new CompletionContext(EditorState.create({ doc }), doc.length, false)) as CompletionResult | null;

  it('offers every image name after "![[" and replaces up to the cursor with the name and "]]"', () => {
    const result = complete('text ![[co');
    expect(result?.from).toBe('text ![['.length);
    expect(result?.options.map((o) => [o.label, o.type, o.apply])).toEqual([
      ['cover.png', 'image', 'cover.png]]'],
      ['封面图.jpg', 'image', '封面图.jpg]]'],
      ['a-b_c.webp', 'image', 'a-b_c.webp]]'],
    ]);
    expect(complete('![[')?.options).toHaveLength(3);
    expect(complete('![[封面')?.from).toBe(3);
  });

  it('offers nothing elsewhere, and the offer ends at a blank', () => {
    expect(complete('![cover')).toBeNull();
    expect(complete('[[cover')).toBeNull();
    expect(complete('![[my pic')).toBeNull();
    const valid = complete('![[')!.validFor as RegExp;
    expect(valid.test('cover.p')).toBe(true);
    expect(valid.test('cover ')).toBe(false);
  });
});
