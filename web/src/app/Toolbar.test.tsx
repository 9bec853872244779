import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { Toolbar, type ToolbarProps } from './Toolbar';
import { useFlashStatus } from './useFlashStatus';
import { createEditPulse, useSavingMark, type EditPulse } from './useSavingMark';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let mount: Root;

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  mount = createRoot(host);
});

afterEach(() => {
  act(() => mount.unmount());
  host.remove();
  vi.useRealTimers();
});

const base: ToolbarProps = {
  viewMode: 'split',
  onViewMode: () => {},
  status: '',
  docName: '草稿一',
  saving: false,
  copying: false,
  exporting: false,
  hasUpdate: false,
  agentOpen: false,
};

const render = (p: Partial<ToolbarProps> = {}) => act(() => mount.render(<Toolbar {...base} {...p} />));
const q = (sel: string) => host.querySelector(sel) as HTMLElement | null;
const buttons = () => [...host.querySelectorAll('.toolbar-right button')] as HTMLButtonElement[];
const byText = (text: string) => buttons().find((b) => b.textContent === text)!;

describe('Toolbar', () => {
  it('is a deep drag region with the brand, the document and every action in order', () => {
    render();
    expect(q('header.toolbar')!.getAttribute('data-drag-region')).toBe('deep');
    expect(q('.brand-mark')!.getAttribute('aria-hidden')).toBe('true');
    expect(q('.brand-mark img')!.getAttribute('alt')).toBe('');
    expect(q('.brand-name')!.textContent).toBe('TovoEditor');
    expect(q('.tb-doc-name')!.textContent).toBe('草稿一');
    expect(q('.tb-doc-name')!.title).toBe('已保存到工作区');
    expect(buttons().map((b) => [b.className, b.textContent || b.getAttribute('aria-label'), b.title])).toEqual([
      ['seg-btn active', '对照', ''],
      ['seg-btn', '预览', ''],
      ['btn', '排版', '文章主题、排版密度、界面外观'],
      ['btn icon', '设置', '设置（公众号凭据）'],
      ['btn', 'MD 语法', 'Markdown 语法说明'],
      ['btn', 'Agent', '让本地的 claude / codex 在这个工作区里改稿'],
      ['btn', '长图', '把整篇正文渲染成一张长图 PNG'],
      ['btn', '复制正文', expect.stringMatching(/^复制为富文本，去公众号编辑器 (⌘V|Ctrl\+V) 粘贴$/)],
      ['btn icon', '草稿箱', '草稿箱：看看公众号上已有哪些草稿'],
      ['btn primary', '推草稿', '换图后直接推进公众号草稿箱'],
    ]);
    // Every icon: 15 px, bold.
    expect([...host.querySelectorAll('.toolbar-right .btn svg')].every((s) => s.getAttribute('width') === '15')).toBe(true);
  });

  it('shows no document block without a draft, and the saving dot while saving', () => {
    render({ docName: '' });
    expect(q('.tb-doc')).toBeNull();
    expect(q('.tb-sep')).toBeNull();
    render({ saving: true });
    expect(q('.tb-sep')!.getAttribute('aria-hidden')).toBe('true');
    expect(q('.tb-dot')!.className).toBe('tb-dot saving');
    expect(q('.tb-doc-name')!.title).toBe('正在保存…');
  });

  it('switches the view mode through its tab list', () => {
    const onViewMode = vi.fn();
    render({ viewMode: 'preview', onViewMode });
    const seg = q('.segmented')!;
    expect(seg.getAttribute('role')).toBe('tablist');
    expect(seg.getAttribute('aria-label')).toBe('工作区模式');
    expect(seg.style.getPropertyValue('--seg-n')).toBe('2');
    expect(seg.style.getPropertyValue('--seg-i')).toBe('1');
    expect(byText('预览').getAttribute('aria-selected')).toBe('true');
    expect(byText('对照').getAttribute('aria-selected')).toBe('false');
    act(() => byText('对照').click());
    expect(onViewMode).toHaveBeenCalledWith('split');
  });

  it('shows the busy labels and disables only the busy buttons', () => {
    render({ copying: true });
    expect(byText('处理中…').disabled).toBe(true);
    expect(byText('长图').disabled).toBe(false);
    render({ exporting: true });
    expect(byText('渲染中…').disabled).toBe(true);
    expect(byText('复制正文').disabled).toBe(false);
  });

  it('shows the update pill only while an update is on offer, and the agent toggle pressed while open', () => {
    const onOpenUpdate = vi.fn();
    render({ hasUpdate: true, onOpenUpdate, agentOpen: true });
    const pill = buttons()[0];
    expect([pill.className, pill.textContent, pill.title]).toEqual(['btn update-pill', '新版本', '有新版本可以安装']);
    act(() => pill.click());
    expect(onOpenUpdate).toHaveBeenCalledOnce();
    expect(byText('Agent').className).toBe('btn active');
    expect(byText('Agent').getAttribute('aria-pressed')).toBe('true');
    render({ hasUpdate: false });
    expect(q('.update-pill')).toBeNull();
  });

  it('opens the typesetting popover, keeps it for clicks inside, closes it outside, on Escape and by its own action', () => {
    render({
      typeset: (close) => (
        <div className="popover typeset-pop">
          <button type="button" onClick={close}>
            关
          </button>
          <span>内</span>
        </div>
      ),
    });
    const toggle = byText('排版');
    expect(toggle.getAttribute('aria-haspopup')).toBe('dialog');
    const open = () => act(() => toggle.click());
    const isOpen = () => q('.menu-wrap .typeset-pop') !== null;

    open();
    expect([isOpen(), toggle.className, toggle.getAttribute('aria-expanded')]).toEqual([true, 'btn active', 'true']);
    act(() => q('.typeset-pop span')!.click());
    expect(isOpen()).toBe(true);
    act(() => document.body.click());
    expect(isOpen()).toBe(false);

    open();
    act(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(isOpen()).toBe(false);

    open();
    act(() => (q('.typeset-pop button') as HTMLButtonElement).click());
    expect(isOpen()).toBe(false);
    open();
    open();
    expect(isOpen()).toBe(false);
  });

  it('draws the status line above the page only while there is a text', () => {
    render({ status: '已复制' });
    const status = document.body.querySelector(':scope > .status.show')!;
    expect(status.textContent).toBe('已复制');
    render({ status: '' });
    expect(document.querySelector('.status')).toBeNull();
  });
});

function Probe({
  text,
  id,
  onFlash,
  edits,
}: {
  text: string;
  id: string;
  onFlash: (f: (t: string) => void) => void;
  edits?: EditPulse;
}) {
  const [status, flash] = useFlashStatus();
  const saving = useSavingMark(text, id, edits);
  onFlash(flash);
  return <output data-saving={String(saving)}>{status}</output>;
}

describe('status line and saving mark timing', () => {
  let flash: (t: string) => void = () => {};
  const probe = (text = 'a', id = 'a.md') => act(() => mount.render(<Probe text={text} id={id} onFlash={(f) => (flash = f)} />));
  const shown = () => q('output')!.textContent;
  const saving = () => q('output')!.dataset.saving;
  const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

  it('replaces a text at once and keeps the new one 2,200 ms from its own start', () => {
    vi.useFakeTimers();
    probe();
    act(() => flash('一'));
    advance(1000);
    act(() => flash('二'));
    expect(shown()).toBe('二');
    advance(2199);
    expect(shown()).toBe('二');
    advance(1);
    expect(shown()).toBe('');
  });

  it('turns the saving mark off 700 ms after the last change, and on for another draft', () => {
    vi.useFakeTimers();
    probe('a');
    expect(saving()).toBe('true');
    advance(700);
    expect(saving()).toBe('false');
    for (const text of ['ab', 'abc', 'abcd']) {
      probe(text);
      advance(400);
      expect(saving()).toBe('true');
    }
    advance(300);
    expect(saving()).toBe('false');
    probe('abcd', 'b.md');
    expect(saving()).toBe('true');
    advance(700);
    expect(saving()).toBe('false');
  });

  it('follows edits told before their text comes: off 700 ms after the last edit, not after its text', () => {
    vi.useFakeTimers();
    const edits = createEditPulse();
    const show = (text: string) => act(() => mount.render(<Probe text={text} id="a.md" onFlash={() => {}} edits={edits} />));
    show('a');
    advance(700);
    expect(saving()).toBe('false');
    act(() => edits.pulse());
    expect(saving()).toBe('true');
    advance(400);
    act(() => edits.pulse());
    advance(150);
    show('abc');
    advance(549);
    expect(saving()).toBe('true');
    advance(1);
    expect(saving()).toBe('false');
    // A text change of its own, after the mark went off, turns it on again.
    show('abcd');
    expect(saving()).toBe('true');
  });
});
