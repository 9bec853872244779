import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { FileTree, type FileTreeProps } from './FileTree';
import type { Draft, TreeEntry } from './types';
import { IDLE_MS, SCAN_AT_ONCE_CHARS } from '../common';
import { fakeResizeObservers, type FakeResizeObservers } from '../testing/resizeObserver';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const file = (path: string, size = 10): TreeEntry => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  isDir: false,
  size,
  updatedAt: 0,
  children: null,
});
const folder = (path: string, children: TreeEntry[]): TreeEntry => ({ ...file(path, 0), isDir: true, children });
const draft = (id: string, content = 'text'): Draft => ({ id, name: id, content, updatedAt: Date.now() });

const PNG = 'data:image/png;base64,AA==';
const tree = [
  folder('a', [folder('a/b', [file('a/b/c.md')]), file('a/pic.png')]),
  folder('notes', [file('notes/n.md')]),
  file('top.md'),
  file('x.pdf'),
];

let root: Root | null = null;
let host: HTMLElement;

function render(over: Partial<FileTreeProps> = {}) {
  const props: FileTreeProps = {
    vaultDir: '/home/me/写作',
    onChangeVault: vi.fn(),
    tree,
    drafts: [draft('a/b/c.md'), draft('notes/n.md'), draft('top.md')],
    activeId: 'top.md',
    images: { 'a/pic.png': PNG },
    usedImageRefs: new Set(['pic.png']),
    onOpen: vi.fn(),
    onLocateImage: vi.fn(),
    onReveal: vi.fn(),
    onNewDraft: vi.fn(),
    onNewFolder: vi.fn(),
    onImportUrl: vi.fn(),
    onRename: vi.fn(),
    onDelete: vi.fn(),
    onMove: vi.fn(),
    onCleanupImages: vi.fn(),
    ...over,
  };
  if (!root) {
    host = document.createElement('div');
    document.body.append(host);
    root = createRoot(host);
  }
  act(() => root!.render(<FileTree {...props} />));
  return props;
}

afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
  root = null;
  document.body.innerHTML = '';
});

const row = (path: string) => host.querySelector<HTMLElement>(`[role="treeitem"][data-path="${CSS.escape(path)}"]`);
const rowPaths = () => [...host.querySelectorAll<HTMLElement>('[role="treeitem"]')].map((r) => r.dataset.path);
const main = (path: string) => row(path)!.querySelector<HTMLButtonElement>('.tree-main')!;
const click = (el: Element) => act(() => (el as HTMLElement).click());
const body = () => host.querySelector<HTMLElement>('[role="tree"]')!;
const menuItems = () => [...document.querySelectorAll('.tree-menu [role="menuitem"]')].map((b) => b.textContent);

function fire(el: Element, type: string, init: MouseEventInit = {}) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, ...init });
  act(() => {
    el.dispatchEvent(event);
  });
  return event;
}

/** A drag event with a stand-in data transfer (the DOM here has none of its own). */
function drag(el: Element, type: string) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const data: Record<string, string> = {};
  Object.defineProperty(event, 'dataTransfer', {
    value: {
      setData: (k: string, v: string) => (data[k] = v),
      getData: (k: string) => data[k],
      effectAllowed: '',
      dropEffect: '',
    },
  });
  act(() => {
    el.dispatchEvent(event);
  });
  return { event, data };
}

function typeInto(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const key = (el: Element, k: string) => act(() => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true })));

describe('FileTree rows', () => {
  it('opens the folders above the active draft, and only the user closes them', () => {
    render({ activeId: 'a/b/c.md' });
    expect(rowPaths()).toEqual(['a', 'a/b', 'a/b/c.md', 'a/pic.png', 'notes', 'top.md', 'x.pdf']);
    expect(row('a/b/c.md')!.getAttribute('aria-selected')).toBe('true');
    expect(row('a')!.getAttribute('aria-expanded')).toBe('true');
    render({ activeId: 'top.md' });
    expect(rowPaths()).toContain('a/b/c.md');
    click(main('a'));
    expect(rowPaths()).toEqual(['a', 'notes', 'top.md', 'x.pdf']);
    expect(row('a')!.getAttribute('aria-expanded')).toBe('false');
  });

  it('runs the open action of each kind of row', () => {
    const p = render({ activeId: 'a/b/c.md' });
    click(main('top.md'));
    click(main('a/pic.png'));
    click(main('x.pdf'));
    expect(p.onOpen).toHaveBeenCalledWith('top.md');
    expect(p.onLocateImage).toHaveBeenCalledWith('a/pic.png');
    expect(p.onReveal).toHaveBeenCalledWith('x.pdf');
  });

  it('shows drafts without extension, sizes, thumbnails and the unreferenced mark', () => {
    render({
      activeId: 'a/b/c.md',
      usedImageRefs: new Set(),
      drafts: [draft('a/b/c.md', 'x'.repeat(1000)), draft('top.md', 'ab c')],
    });
    expect(row('a/b/c.md')!.querySelector('.tree-name')!.textContent).toBe('c');
    expect(row('a/b/c.md')!.querySelector('.tree-meta')!.textContent).toBe('1.0k 字');
    expect(row('top.md')!.querySelector('.tree-meta')!.textContent).toBe('3 字');
    expect(row('a')!.querySelector('.tree-meta')!.textContent).toBe('2 项');
    expect(row('a/pic.png')!.querySelector('img.tree-thumb')!.getAttribute('src')).toBe(PNG);
    expect(row('a/pic.png')!.querySelector('.tree-dot')!.getAttribute('title')).toBe('还没有草稿引用它');
    // A draft file not loaded yet has no meta.
    expect(row('notes/n.md')).toBeNull();
    click(main('notes'));
    expect(row('notes/n.md')!.querySelector('.tree-meta')).toBeNull();
    expect(host.querySelector('.tree-cleanup')!.textContent).toBe('清理 1 张未引用图片');
  });

  it('names the workspace and says when the folder is empty', () => {
    const p = render({ tree: [], vaultDir: 'C:\\Users\\me\\文章' });
    const button = host.querySelector<HTMLButtonElement>('.tree-vault')!;
    expect(button.textContent).toBe('文章');
    expect(button.getAttribute('aria-label')).toBe('切换工作区');
    expect(button.title).toBe('当前工作区：C:\\Users\\me\\文章\n点击换一个文件夹');
    expect(body().textContent).toBe('这个文件夹还是空的。新建一篇草稿，或者直接把 .md 拷进来。');
    click(button);
    expect(p.onChangeVault).toHaveBeenCalled();
    for (const label of ['新建草稿', '新建文件夹', '从链接导入']) click(host.querySelector(`[aria-label="${label}"]`)!);
    expect(p.onNewDraft).toHaveBeenCalledWith('');
    expect(p.onNewFolder).toHaveBeenCalledWith('');
    expect(p.onImportUrl).toHaveBeenCalledWith('');
  });
});

describe('renaming in place', () => {
  const startRename = (path: string) => {
    click(row(path)!.querySelector(`[aria-label="重命名 ${path.slice(path.lastIndexOf('/') + 1)}"]`)!);
    return host.querySelector<HTMLInputElement>('.tree-rename-input')!;
  };

  it('offers a draft without its extension and commits the trimmed text on Enter, once', () => {
    const p = render();
    const input = startRename('top.md');
    expect(input.value).toBe('top');
    typeInto(input, ' 新名 ');
    key(input, 'Enter');
    act(() => input.dispatchEvent(new FocusEvent('blur')));
    expect(p.onRename).toHaveBeenCalledTimes(1);
    expect(p.onRename).toHaveBeenCalledWith('top.md', '新名');
    expect(host.querySelector('.tree-rename-input')).toBeNull();
  });

  it('leaves the entry unchanged for blanks or Escape', () => {
    const p = render();
    let input = startRename('top.md');
    typeInto(input, '   ');
    key(input, 'Enter');
    input = startRename('x.pdf');
    expect(input.value).toBe('x.pdf');
    typeInto(input, 'y.pdf');
    key(input, 'Escape');
    expect(p.onRename).not.toHaveBeenCalled();
    expect(row('x.pdf')!.querySelector('.tree-name')!.textContent).toBe('x.pdf');
  });

  it('commits when the input loses the focus', () => {
    const p = render();
    const input = startRename('notes');
    expect(input.value).toBe('notes');
    typeInto(input, '笔记');
    act(() => input.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(p.onRename).toHaveBeenCalledWith('notes', '笔记');
  });
});

describe('drag and drop', () => {
  const dragOnto = (from: string, onto: Element) => {
    const start = drag(row(from)!, 'dragstart');
    const over = drag(onto, 'dragover');
    drag(onto, 'drop');
    drag(row(from) ?? body(), 'dragend');
    return { start, over };
  };

  it("carries the path and moves onto folders, a file's folder and the root", () => {
    const p = render({ activeId: 'a/b/c.md' });
    const { start, over } = dragOnto('top.md', row('a/b')!);
    expect(start.data['text/plain']).toBe('top.md');
    expect(over.event.defaultPrevented).toBe(true);
    expect(p.onMove).toHaveBeenLastCalledWith('top.md', 'a/b');
    dragOnto('top.md', row('a/b/c.md')!);
    expect(p.onMove).toHaveBeenLastCalledWith('top.md', 'a/b');
    dragOnto('a/b/c.md', body());
    expect(p.onMove).toHaveBeenLastCalledWith('a/b/c.md', '');
    expect(p.onMove).toHaveBeenCalledTimes(3);
  });

  it('ignores drops that would move nothing or put a folder inside itself', () => {
    const p = render({ activeId: 'a/b/c.md' });
    dragOnto('a', row('a/b')!); // into its own subfolder
    dragOnto('a', row('a')!); // onto itself
    dragOnto('a/b', row('a/pic.png')!); // onto the folder that holds it already
    dragOnto('top.md', body()); // already at the root
    expect(p.onMove).not.toHaveBeenCalled();
  });

  it('marks the dragged row and the target, and clears both when the drag ends', () => {
    render({ activeId: 'a/b/c.md' });
    drag(row('top.md')!, 'dragstart');
    drag(row('a/b/c.md')!, 'dragover');
    expect(row('top.md')!.classList.contains('dragging')).toBe(true);
    expect(row('a/b')!.classList.contains('drop-target')).toBe(true);
    drag(body(), 'dragover');
    expect(body().classList.contains('drop-target')).toBe(true);
    expect(row('a/b')!.classList.contains('drop-target')).toBe(false);
    drag(row('top.md')!, 'dragend');
    expect(host.querySelector('.dragging, .drop-target')).toBeNull();
  });

  it('takes a drop that follows the drag start before the tree renders again', () => {
    const p = render();
    const events = ['dragstart', 'dragover', 'drop', 'dragend'];
    const data = {};
    act(() => {
      for (const type of events) {
        const event = new Event(type, { bubbles: true, cancelable: true });
        Object.defineProperty(event, 'dataTransfer', { value: { setData: () => {}, effectAllowed: '', dropEffect: '', data } });
        (type === 'dragstart' || type === 'dragend' ? row('top.md')! : row('notes')!).dispatchEvent(event);
      }
    });
    expect(p.onMove).toHaveBeenCalledWith('top.md', 'notes');
  });

  it('does not take drags from outside the tree', () => {
    const p = render();
    const { event } = drag(row('notes')!, 'dragover');
    expect(event.defaultPrevented).toBe(false);
    drag(row('notes')!, 'drop');
    expect(p.onMove).not.toHaveBeenCalled();
  });
});

describe('context menu', () => {
  it("targets the entry's folder and offers the entry's own actions", () => {
    const p = render({ activeId: 'a/b/c.md' });
    const menuEvent = fire(row('a/b/c.md')!, 'contextmenu', { clientX: 40, clientY: 50 });
    expect(menuEvent.defaultPrevented).toBe(true);
    expect(menuItems()).toEqual(['新建草稿', '新建文件夹', '从链接导入', '重命名', '在文件管理器中显示', '删除']);
    const item = (label: string) =>
      [...document.querySelectorAll<HTMLElement>('.tree-menu [role="menuitem"]')].find((b) => b.textContent === label)!;
    click(item('新建草稿'));
    expect(p.onNewDraft).toHaveBeenCalledWith('a/b');
    expect(document.querySelector('.tree-menu')).toBeNull();

    fire(row('a')!, 'contextmenu');
    click(item('从链接导入'));
    expect(p.onImportUrl).toHaveBeenCalledWith('a');
    fire(row('x.pdf')!, 'contextmenu');
    click(item('在文件管理器中显示'));
    expect(p.onReveal).toHaveBeenCalledWith('x.pdf');
    fire(row('x.pdf')!, 'contextmenu');
    click(item('删除'));
    expect(p.onDelete).toHaveBeenCalledWith('x.pdf');
    fire(row('x.pdf')!, 'contextmenu');
    click(item('重命名'));
    expect(host.querySelector<HTMLInputElement>('.tree-rename-input')!.value).toBe('x.pdf');
  });

  it('opens for the root on the empty area, with the creating items only', () => {
    const p = render();
    fire(body(), 'contextmenu');
    expect(menuItems()).toEqual(['新建草稿', '新建文件夹', '从链接导入']);
    click([...document.querySelectorAll<HTMLElement>('.tree-menu [role="menuitem"]')][1]);
    expect(p.onNewFolder).toHaveBeenCalledWith('');
  });

  it('closes on a click outside and on Escape, not on a click inside that hits no item', () => {
    render();
    fire(body(), 'contextmenu');
    fire(document.querySelector('.tree-menu .menu-divider') ?? document.querySelector('.tree-menu')!, 'mousedown');
    expect(document.querySelector('.tree-menu')).not.toBeNull();
    fire(document.body, 'mousedown');
    expect(document.querySelector('.tree-menu')).toBeNull();
    fire(body(), 'contextmenu');
    key(document.body, 'Escape');
    expect(document.querySelector('.tree-menu')).toBeNull();
  });

  it('suppresses the browser menu everywhere on the tree', () => {
    render();
    expect(fire(host.querySelector('.tree-head')!, 'contextmenu').defaultPrevented).toBe(true);
    expect(document.querySelector('.tree-menu')).toBeNull();
  });
});

describe('row actions', () => {
  it('deletes through the handler and cleans up through the dashed button', () => {
    const p = render({ usedImageRefs: new Set() });
    click(row('x.pdf')!.querySelector('[aria-label="删除 x.pdf"]')!);
    expect(p.onDelete).toHaveBeenCalledWith('x.pdf');
    click(host.querySelector('.tree-cleanup')!);
    expect(p.onCleanupImages).toHaveBeenCalled();
  });
});

describe('typing in a long draft', () => {
  it('updates the row when typing pauses, to what a fresh tree of the same drafts shows', () => {
    vi.useFakeTimers();
    try {
      const long = 'x'.repeat(SCAN_AT_ONCE_CHARS);
      const others = [draft('a/b/c.md'), draft('notes/n.md')];
      const before = draft('top.md', long);
      render({ drafts: [...others, before] });
      const shown = () => [row('top.md')!.textContent, main('top.md').title];
      const old = shown();

      const typed = { ...before, content: long + '字'.repeat(20_000) };
      render({ drafts: [...others, typed] });
      expect(shown()).toEqual(old);
      act(() => vi.advanceTimersByTime(IDLE_MS));
      const settled = shown();
      expect(settled).not.toEqual(old);

      act(() => root?.unmount());
      root = null;
      render({ drafts: [...others, typed] });
      expect(shown()).toEqual(settled);
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows a new draft at once', () => {
    render({ activeId: 'a/b/c.md', drafts: [draft('notes/n.md'), draft('top.md', 'x'.repeat(SCAN_AT_ONCE_CHARS))] });
    expect(row('a/b/c.md')!.className).toContain('kind-newDraft');
    render({
      activeId: 'a/b/c.md',
      drafts: [draft('a/b/c.md'), draft('notes/n.md'), draft('top.md', 'x'.repeat(SCAN_AT_ONCE_CHARS))],
    });
    expect(row('a/b/c.md')!.className).toContain('kind-draft');
  });
});

describe('a long list of rows', () => {
  const many = Array.from({ length: 2000 }, (_, i) => file(`many/稿${String(i).padStart(4, '0')}.md`));
  const manyTree = [folder('many', many), file('top.md')];
  const manyDrafts = [...many.map((f) => draft(f.path)), draft('top.md')];
  const VIEW_PX = 540;
  // The tree reads its view once the page has been laid out, when its resize observer reports.
  let observers: FakeResizeObservers;
  beforeEach(() => {
    observers = fakeResizeObservers();
  });
  afterEach(() => observers.restore());
  const laidOut = (over: Partial<FileTreeProps>) => {
    const props = render(over);
    act(() => observers.layout());
    return props;
  };
  const plainRows = () => {
    laidOut({ tree: manyTree, drafts: manyDrafts, activeId: 'many/稿0000.md' });
    const html = new Map([...host.querySelectorAll<HTMLElement>('[role="treeitem"]')].map((r) => [r.dataset.path, r.outerHTML]));
    act(() => root?.unmount());
    root = null;
    return html;
  };
  const withView = (run: () => void) => {
    // The DOM here lays nothing out: the tree body is given a view height of its own.
    const d = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight')!;
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains('tree-body') ? VIEW_PX : 0;
      },
    });
    try {
      run();
    } finally {
      Object.defineProperty(HTMLElement.prototype, 'clientHeight', d);
    }
  };
  const scrollTo = (top: number) =>
    act(() => {
      body().scrollTop = top;
      body().dispatchEvent(new Event('scroll'));
    });
  const spacers = () => [...host.querySelectorAll<HTMLElement>('.tree-spacer')].map((s) => Number.parseFloat(s.style.height));

  it('puts the rows around the view into the page, each as the whole list shows it, with the others as spacers', () => {
    const plain = plainRows();
    expect(plain.size).toBe(2002);
    withView(() => {
      laidOut({ tree: manyTree, drafts: manyDrafts, activeId: 'many/稿0000.md' });
      for (const top of [0, 27 * 1000 + 13, 27 * 1990]) {
        scrollTo(top);
        const shown = rowPaths();
        const order = [...plain.keys()];
        const start = order.indexOf(shown[0]);
        // One unbroken run of the full list's rows, in its order, covering the view.
        expect(shown).toEqual(order.slice(start, start + shown.length));
        expect(shown.length).toBeLessThan(200);
        expect(start * 27).toBeLessThanOrEqual(top);
        expect((start + shown.length) * 27).toBeGreaterThanOrEqual(Math.min(order.length * 27, top + VIEW_PX));
        for (const path of shown) expect(row(path!)!.outerHTML).toBe(plain.get(path));
        // The spacers stand for exactly the rows left out.
        const [above, below] = spacers();
        expect(above + below + shown.length * 27).toBe(order.length * 27);
      }
    });
  });

  it('puts only the rows around the view into the page of a list of a few hundred', () => {
    const few = Array.from({ length: 279 }, (_, i) => file(`few/稿${String(i).padStart(3, '0')}.md`));
    withView(() => {
      laidOut({
        tree: [folder('few', few), file('top.md')],
        drafts: [...few.map((f) => draft(f.path)), draft('top.md')],
        activeId: 'few/稿000.md',
      });
      expect(rowPaths().length).toBeLessThan(120);
      const [above, below] = spacers();
      expect(above + below + rowPaths().length * 27).toBe(281 * 27);
    });
  });

  it('never puts the whole list into the page, not even before the view is measured', () => {
    withView(() => {
      // Rows put in and taken out again before anyone looked leave their trace as removed nodes.
      const seen = new Set<string>();
      const note = (records: MutationRecord[]) => {
        for (const r of records)
          for (const n of [...r.addedNodes, ...r.removedNodes])
            if (n instanceof HTMLElement)
              for (const item of [n, ...n.querySelectorAll<HTMLElement>('[role="treeitem"]')])
                if (item.getAttribute('role') === 'treeitem') seen.add(item.dataset.path!);
      };
      const observer = new MutationObserver(note);
      observer.observe(document.body, { childList: true, subtree: true });
      render({ tree: manyTree, drafts: manyDrafts, activeId: 'many/稿0000.md' });
      note(observer.takeRecords());
      observer.disconnect();
      expect(rowPaths().length).toBeLessThan(200);
      expect(seen.size).toBeLessThan(200);
    });
  });

  it("reads no layout while it mounts: the first reading of its view is its resize observer's", () => {
    withView(() => {
      const reads: string[] = [];
      const h = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight')!;
      const t = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollTop')!;
      Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
        configurable: true,
        get(this: HTMLElement) {
          reads.push('clientHeight');
          return h.get!.call(this);
        },
      });
      Object.defineProperty(Element.prototype, 'scrollTop', {
        configurable: true,
        get(this: Element) {
          reads.push('scrollTop');
          return t.get!.call(this);
        },
        set: t.set,
      });
      try {
        render({ tree: manyTree, drafts: manyDrafts, activeId: 'many/稿0000.md' });
        expect(reads).toEqual([]);
        act(() => observers.layout());
        expect(reads).toContain('clientHeight');
        expect(rowPaths().length).toBeLessThan(Math.ceil(VIEW_PX / 27) + 60);
      } finally {
        Object.defineProperty(HTMLElement.prototype, 'clientHeight', h);
        Object.defineProperty(Element.prototype, 'scrollTop', t);
      }
    });
  });

  it('keeps a row being renamed in the page when the view scrolls away from it', () => {
    withView(() => {
      const p = laidOut({ tree: manyTree, drafts: manyDrafts, activeId: 'many/稿0000.md' });
      click(row('many/稿0003.md')!.querySelector('[aria-label="重命名 稿0003.md"]')!);
      scrollTo(27 * 1500);
      const input = host.querySelector<HTMLInputElement>('.tree-rename-input')!;
      expect(input).not.toBeNull();
      // The row renamed and the rows around the view, not the rows between them.
      expect(rowPaths().length).toBeLessThan(200);
      expect(spacers().reduce((a, b) => a + b, 0) + rowPaths().length * 27).toBe(2002 * 27);
      typeInto(input, '新名');
      key(input, 'Enter');
      expect(p.onRename).toHaveBeenCalledWith('many/稿0003.md', '新名');
    });
  });
});
