// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { undo } from '@codemirror/commands';
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { EditorPane, type EditorPaneProps, type JumpRequest } from './EditorPane';
import { MAKE_LATER_CHARS } from './useDeferredEditor';
import { createScrollSync } from './scrollSync';
import { countNonSpace } from './stats';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom lays nothing out; the editor measures text ranges all the same.
// (happy-dom fires selectionchange synchronously inside the editor's own update, which no browser does.)
if (!Range.prototype.getClientRects) {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
}

let container: HTMLDivElement;
let root: Root;
let props: EditorPaneProps;
const long = 'x y\n'.repeat(MAKE_LATER_CHARS / 4);

function baseProps(over: Partial<EditorPaneProps> = {}): EditorPaneProps {
  return {
    value: '',
    onChange: vi.fn(),
    onAddImage: vi.fn(),
    imageNames: [],
    draftId: 'a.md',
    sync: createScrollSync(),
    jumpRequest: null,
    collapsed: false,
    widthPct: 60,
    saving: false,
    ...over,
  };
}

function render(over: Partial<EditorPaneProps> = {}) {
  props = { ...props, ...over };
  act(() => root.render(<EditorPane {...props} />));
}

function view(): EditorView {
  const dom = container.querySelector('.cm-editor');
  const v = dom && EditorView.findFromDOM(dom as HTMLElement);
  if (!v) throw new Error('no editor');
  return v;
}

/** An edit as the user makes it. */
function type(text: string, at = view().state.selection.main.head) {
  act(() =>
    view().dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: 'input.type' }),
  );
}

const text = () => view().state.doc.toString();
const $ = (sel: string) => container.querySelector(sel) as HTMLElement;
const click = (el: Element) => act(() => (el as HTMLElement).click());

beforeEach(() => {
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
  props = baseProps();
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.unstubAllGlobals();
});

describe('document and model', () => {
  it('passes only the user edits to onChange; a text from the model replaces the document quietly', () => {
    const onChange = vi.fn();
    render({ value: 'hello', onChange });
    expect(text()).toBe('hello');
    type(' world', 5);
    expect(onChange).toHaveBeenLastCalledWith('hello world');
    render({ value: 'hello world' });
    expect(onChange).toHaveBeenCalledTimes(1);

    // A reload from disk: no echo, selection cut to the new length.
    act(() => view().dispatch({ selection: EditorSelection.single(3, 11) }));
    render({ value: 'bye' });
    expect(text()).toBe('bye');
    expect(view().state.selection.main).toMatchObject({ anchor: 3, head: 3 });
    expect(onChange).toHaveBeenCalledTimes(1);
    // Typing after the reload reaches the model as usual.
    type('!', 3);
    expect(onChange).toHaveBeenLastCalledWith('bye!');
  });

  it('hands typing in a long draft over when typing pauses, and to its own draft when another opens first', () => {
    vi.useFakeTimers();
    try {
      const long = 'x y\n'.repeat(40_000);
      const first = vi.fn();
      render({ value: long, onChange: first });
      type('字', 0);
      expect(first).not.toHaveBeenCalled();
      act(() => vi.advanceTimersByTime(200));
      expect(first).toHaveBeenCalledTimes(1);
      expect(first).toHaveBeenLastCalledWith('字' + long);
      // A burst of keys is handed over once, after its last key.
      for (const key of ['a', 'b', 'c']) {
        type(key, 0);
        act(() => vi.advanceTimersByTime(50));
      }
      expect(first).toHaveBeenCalledTimes(1);
      act(() => vi.advanceTimersByTime(150));
      expect(first).toHaveBeenCalledTimes(2);
      expect(first).toHaveBeenLastCalledWith('cba字' + long);

      // Typed, then another draft opened before the pause: the edit goes to the first draft.
      type('!', 0);
      const second = vi.fn();
      render({ value: 'other', draftId: 'b.md', onChange: second });
      expect(first).toHaveBeenLastCalledWith('!cba字' + long);
      expect(second).not.toHaveBeenCalled();
      expect(text()).toBe('other');

      // A value from the model while an edit is pending does not undo the edit.
      render({ value: long, draftId: 'c.md', onChange: second });
      type('?', 0);
      render({ value: long + 'stale' });
      expect(second).toHaveBeenLastCalledWith('?' + long);
      expect(text()).toBe('?' + long);
      render({ value: '?' + long });
      expect(text()).toBe('?' + long);
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows the count of a long draft once its text is handed over, carried along with the edits', () => {
    vi.useFakeTimers();
    try {
      const long = 'x y\n'.repeat(40_000);
      const onChange = vi.fn();
      render({ value: long, onChange });
      const shown = () => Number.parseInt($('.count').textContent!, 10);
      expect(shown()).toBe(countNonSpace(long));
      for (const [key, at] of [
        ['字 字', 0],
        ['\n', 5],
        ['ab', 100],
      ] as const) {
        type(key, at);
        act(() => vi.advanceTimersByTime(150));
        const handed = onChange.mock.lastCall![0] as string;
        render({ value: handed });
        expect(shown()).toBe(countNonSpace(handed));
      }
    } finally {
      vi.useRealTimers();
    }
  });

  it('starts an empty history for another draft, and keeps recording in it', () => {
    const onChange = vi.fn();
    render({ value: 'first', draftId: 'one.md', onChange });
    type(' edit', 5);
    render({ value: 'first edit' });
    render({ value: 'second', draftId: 'two.md' });
    act(() => {
      undo(view());
    });
    expect(text()).toBe('second');
    type('!', 6);
    act(() => {
      undo(view());
    });
    expect(text()).toBe('second');
    expect(onChange).toHaveBeenLastCalledWith('second');
  });

  it('resets the history for another draft even when both texts are equal', () => {
    render({ value: 'same', draftId: 'one.md' });
    type('!', 4);
    render({ value: 'same!' });
    render({ value: 'same!', draftId: 'two.md' });
    act(() => {
      undo(view());
    });
    expect(text()).toBe('same!');
  });
});

describe('head line', () => {
  it('shows the path, the saving mark, the counter state and the reading time', () => {
    render({ draftId: 'notes/week/post.md', value: '', saving: true });
    const segs = Array.from(container.querySelectorAll('.pane-path .seg')).map((s) => [s.textContent, s.className]);
    expect(segs).toEqual([
      ['notes', 'seg'],
      ['week', 'seg'],
      ['post', 'seg last'],
    ]);
    expect($('.pane-path').title).toBe('notes/week/post.md');
    expect($('.pane-saving').textContent).toBe('保存中');
    expect($('.count').textContent).toBe('0 字');
    expect($('.count').hasAttribute('title')).toBe(false);
    expect(container.querySelectorAll('.pane-stat')[1].textContent).toBe('约 1 分钟');

    render({ value: 'x'.repeat(18_000), saving: false });
    expect(container.querySelector('.pane-saving')).toBeNull();
    expect($('.count').className).toBe('pane-stat count count-warn');
    expect($('.count').title).toBe('接近微信 2 万字上限');
    render({ value: 'x'.repeat(20_000) });
    expect($('.count').className).toBe('pane-stat count count-over');
    expect($('.count').title).toBe('已超过微信 2 万字上限');
    expect(container.querySelectorAll('.pane-stat')[1].textContent).toBe('约 50 分钟');
  });

  it('opens the outline, jumps to a heading, and says how to start one when there is none', () => {
    render({ value: '# One\ntext\n## Two\n' });
    expect(container.querySelector('.editor-outline')).toBeNull();
    const toggle = $('.editor-outline-toggle');
    click(toggle);
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    const items = Array.from(container.querySelectorAll('.editor-outline-item')) as HTMLElement[];
    expect(items.map((i) => [i.textContent, i.style.paddingLeft])).toEqual([
      ['One', '8px'],
      ['Two', '22px'],
    ]);
    click(items[1]);
    expect(view().state.selection.main.head).toBe(view().state.doc.line(3).from);
    expect(view().hasFocus).toBe(true);

    render({ value: 'no headings' });
    expect($('.editor-outline-empty').textContent).toBe('还没有标题。用 # 开一行，大纲就长出来了。');
    click(toggle);
    expect(container.querySelector('.editor-outline')).toBeNull();
  });

  it('carries the pane classes, the width and the collapsed state', () => {
    render({ widthPct: 42.5 });
    const pane = $('section');
    expect(pane.className).toBe('split-pane surface editor-side');
    expect(pane.style.width).toBe('42.5%');
    render({ collapsed: true });
    expect(pane.className).toBe('split-pane surface editor-side collapsed');
  });
});

describe('toolbar', () => {
  it('wraps the selection and gives the editor the focus', () => {
    render({ value: 'say hi' });
    act(() => view().dispatch({ selection: EditorSelection.single(4, 6) }));
    click($('[data-tool="bold"]'));
    expect(text()).toBe('say **hi**');
    expect(props.onChange).toHaveBeenLastCalledWith('say **hi**');
    expect(view().hasFocus).toBe(true);
    expect($('[role="toolbar"]').getAttribute('aria-label')).toBe('Markdown 格式');
  });

  it('runs a heading item from the menu and closes it; Escape closes it too', () => {
    render({ value: '# old' });
    const menuButton = $('[aria-haspopup="menu"]');
    click(menuButton);
    const items = Array.from(container.querySelectorAll('[role="menuitem"]')) as HTMLElement[];
    expect(items.map((i) => i.textContent)).toEqual(['一级标题', '二级标题', '三级标题', '四级标题']);
    click(items[3]);
    expect(text()).toBe('#### # old');
    expect(container.querySelector('[role="menu"]')).toBeNull();

    click(menuButton);
    act(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(container.querySelector('[role="menu"]')).toBeNull();
  });
});

describe('jump requests', () => {
  it('clamps the line and jumps again for the same line under a new nonce', () => {
    render({ value: 'a\nb\nc' });
    const jump = (r: JumpRequest) => render({ jumpRequest: r });
    jump({ line: 99, nonce: 1 });
    expect(view().state.selection.main.head).toBe(view().state.doc.line(3).from);
    jump({ line: 1, nonce: 2 });
    expect(view().state.selection.main.head).toBe(2);
    act(() => view().dispatch({ selection: { anchor: 0 } }));
    jump({ line: 1, nonce: 3 });
    expect(view().state.selection.main.head).toBe(2);
    expect(view().hasFocus).toBe(true);
  });
  const headed = 'a\nb\n# h\n' + long;
  const pickHeading = () => {
    click($('.editor-outline-toggle'));
    click($('.editor-outline-item'));
  };
  const bold = () => click($('[data-tool="bold"]'));
  let frames: FrameRequestCallback[] = [];
  /** The first frame passes: the text is split into lines, the editor not made yet. */
  const split = () =>
    act(() => {
      frames.splice(0).forEach((fn) => fn(0));
      vi.advanceTimersToNextTimer();
    });
  // Each step before the editor is there: new props from the model, or something the user does.
  it.each<[string, Array<Partial<EditorPaneProps> | (() => void)>, { text: string; head: number; focused: boolean }]>([
    [
      'the draft reloaded from disk as its lines were split, a jump asked for',
      [split, { value: headed, jumpRequest: { line: 2, nonce: 1 } }],
      { text: headed, head: 4, focused: true },
    ],
    [
      'another draft opened, a heading picked',
      [{ value: headed, draftId: 'b.md' }, pickHeading],
      { text: headed, head: 4, focused: true },
    ],
    [
      'bold, the draft reloaded from disk as its lines were split, a heading picked, bold again',
      [bold, split, { value: headed }, pickHeading, bold],
      { text: '****' + headed.slice(0, 4) + '****' + headed.slice(4), head: 10, focused: true },
    ],
    ['bold, then another draft opened', [bold, { value: 'other', draftId: 'b.md' }], { text: 'other', head: 0, focused: false }],
  ])('makes the editor of a long text after the first paint, with what came meanwhile: %s', (_, steps, after) => {
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn));
    vi.stubGlobal('cancelAnimationFrame', () => undefined);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render({ value: long });
      for (const step of steps) {
        expect(container.querySelector('.cm-editor')).toBeNull();
        if (typeof step === 'function') step();
        else render(step);
      }
      expect(container.querySelector('.cm-editor')).toBeNull();
      act(() => {
        frames.splice(0).forEach((fn) => fn(0));
        vi.advanceTimersByTime(10);
      });
      expect(text()).toBe(after.text);
      expect(view().state.selection.main.head).toBe(after.head);
      expect(view().hasFocus).toBe(after.focused);
      // The editor takes the user's edits as one made at once does.
      type('!', 0);
      act(() => vi.advanceTimersByTime(200));
      expect(props.onChange).toHaveBeenLastCalledWith('!' + after.text);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('scroll channel', () => {
  it('reads no selection of the page while it mounts', () => {
    // Reading it makes the engine lay out the whole screen that was just put in.
    const read = vi.spyOn(document, 'getSelection');
    try {
      render({ value: 'a\nb' });
      expect(read).not.toHaveBeenCalled();
      expect(text()).toBe('a\nb');
    } finally {
      read.mockRestore();
    }
  });

  it('publishes the position in the frame after the editor mounts, not in the mount', async () => {
    const sync = createScrollSync();
    const seen = vi.fn();
    sync.subscribe(seen);
    sync.state.atTop = false;
    render({ sync, value: 'a\nb' });
    expect(seen).not.toHaveBeenCalled();
    await act(() => new Promise<void>((frame) => requestAnimationFrame(() => frame())));
    expect(seen).toHaveBeenCalled();
    expect(sync.state).toMatchObject({ position: 0, atTop: true, atBottom: false });
  });
});

describe('pasted and dropped images', () => {
  class FakeImage {
    naturalWidth = 0;
    naturalHeight = 0;
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    set src(url: string) {
      queueMicrotask(() => {
        if (atob(url.slice(url.indexOf(',') + 1)).startsWith('IMG')) {
          this.naturalWidth = this.naturalHeight = 10;
          this.onload?.();
        } else this.onerror?.();
      });
    }
  }
  const png = (name: string, body = 'IMG') => new File([body], name, { type: 'image/png' });

  function paste(files: File[], extra: Array<{ kind: string; type: string }> = []) {
    const event = new Event('paste', { bubbles: true, cancelable: true });
    const items = [
      ...extra.map((e) => ({ ...e, getAsFile: () => null })),
      ...files.map((f) => ({ kind: 'file', type: f.type, getAsFile: () => f })),
    ];
    Object.defineProperty(event, 'clipboardData', { value: { items, getData: () => 'PLAIN' } });
    act(() => {
      view().contentDOM.dispatchEvent(event);
    });
    return event;
  }

  beforeEach(() => {
    vi.stubGlobal('Image', FakeImage);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });

  it('stores each readable image under a free name and inserts the references at the cursor', async () => {
    const onAddImage = vi.fn();
    render({ value: 'before\nafter', imageNames: ['image.png'], onAddImage });
    act(() => view().dispatch({ selection: { anchor: 7 } }));
    const event = paste(
      [png('image.png'), png('image.png', 'broken'), png('image.png')],
      [{ kind: 'string', type: 'text/plain' }],
    );
    expect(event.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(text()).toBe('before\n![[image-2.png]]\n![[image-3.png]]\nafter'));
    expect(onAddImage.mock.calls.map((c) => c[0])).toEqual(['image-2.png', 'image-3.png']);
    expect(onAddImage.mock.calls[0][1]).toBe(`data:image/png;base64,${btoa('IMG')}`);
    expect(view().state.selection.main.head).toBe('before\n![[image-2.png]]\n![[image-3.png]]\n'.length);
    expect(props.onChange).toHaveBeenLastCalledWith(text());

    // A second paste before the workspace lists the new images still gets fresh names.
    paste([png('image.png')]);
    await vi.waitFor(() => expect(onAddImage).toHaveBeenCalledTimes(3));
    expect(onAddImage.mock.calls[2][0]).toBe('image-4.png');
  });

  it('leaves a paste without images to the editor and inserts nothing when every image fails', async () => {
    const onAddImage = vi.fn();
    render({ value: 'x', onAddImage });
    act(() => view().dispatch({ selection: { anchor: 1 } }));
    paste([], [{ kind: 'string', type: 'text/plain' }]);
    expect(text()).toBe('xPLAIN');
    paste([png('bad.png', 'nope')]);
    await new Promise((r) => setTimeout(r, 20));
    expect(text()).toBe('xPLAIN');
    expect(onAddImage).not.toHaveBeenCalled();
  });

  it('takes dropped image files and accepts dragover', async () => {
    const onAddImage = vi.fn();
    render({ value: '', onAddImage });
    const over = new Event('dragover', { bubbles: true, cancelable: true });
    act(() => {
      view().contentDOM.dispatchEvent(over);
    });
    expect(over.defaultPrevented).toBe(true);
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    const note = new File(['text'], 'note.txt', { type: 'text/plain' });
    Object.defineProperty(drop, 'dataTransfer', { value: { files: [note, png('shot.png')] } });
    act(() => {
      view().contentDOM.dispatchEvent(drop);
    });
    expect(drop.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(text()).toBe('![[shot.png]]\n'));
  });
});
