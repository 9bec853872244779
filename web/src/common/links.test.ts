import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({ openUrl: vi.fn() }));
vi.mock('../shell', () => shell);

import { handleContextMenu, handleLinkClick, interceptExternalLinks, openExternal, suppressContextMenu } from './links';

beforeEach(() => {
  shell.openUrl.mockReset();
  shell.openUrl.mockResolvedValue(null);
  document.body.innerHTML = '';
});

afterEach(() => {
  window.getSelection()?.removeAllRanges();
});

function fixture(html: string): HTMLElement {
  document.body.innerHTML = html;
  return document.body.firstElementChild as HTMLElement;
}

function click(target: EventTarget, init: MouseEventInit = {}, cancelFirst = false): MouseEvent {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
  if (cancelFirst) event.preventDefault();
  Object.defineProperty(event, 'target', { value: target });
  handleLinkClick(event);
  return event;
}

describe('openExternal', () => {
  it.each([
    ['https://mp.weixin.qq.com/s/abc', true],
    ['HTTP://EXAMPLE.COM', true],
    ['mailto:a@b.c', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['app://localhost/index.html', false],
    [' https://lead.space', false],
  ])('%s is opened: %s', async (url, opened) => {
    await openExternal(url);
    expect(shell.openUrl.mock.calls).toEqual(opened ? [[url]] : []);
  });

  it('logs a failure and goes on', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.openUrl.mockRejectedValueOnce('打不开这个链接');
    await expect(openExternal('https://x.test/')).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith('打不开外部链接', 'https://x.test/', '打不开这个链接');
    warn.mockRestore();
  });
});

describe('link interception', () => {
  it('sends a primary click on a web link, or inside one, to the system browser', () => {
    const a = fixture('<a href="https://example.com/a"><span><b>go</b></span></a>');
    const event = click(a.querySelector('b')!);
    expect(event.defaultPrevented).toBe(true);
    expect(shell.openUrl).toHaveBeenCalledWith('https://example.com/a');
  });

  it.each([
    ['the middle button', '<a href="https://example.com/">x</a>', { button: 1 }],
    ['a mailto link', '<a href="mailto:a@b.c">x</a>', {}],
    ['an anchor without href', '<a name="top">x</a>', {}],
    ['a plain element', '<span>x</span>', {}],
  ])('leaves alone %s', (_label, html, init) => {
    const el = fixture(html);
    const event = click(el, init);
    expect(event.defaultPrevented).toBe(false);
    expect(shell.openUrl).not.toHaveBeenCalled();
  });

  it.each([
    ['a relative link', '<a href="notes/next.md">x</a>'],
    ['an absolute app path', '<a href="/index.html">x</a>'],
    ['a script link', '<a href="javascript:void 0">x</a>'],
    ['a file link', '<a href="file:///etc/passwd">x</a>'],
    ['an SVG link', '<svg><a href="notes/next.md"><text id="t">x</text></a></svg>'],
    ['an old-style SVG link', '<svg><a xlink:href="notes/next.md"><text id="t">x</text></a></svg>'],
    ['an image-map area', '<map name="m"><area id="t" shape="rect" coords="0,0,9,9" href="notes/next.md"></map>'],
  ])('keeps the page where it is on %s', (_label, html) => {
    // Relative addresses resolve against the application page, as in the window.
    const base = document.head.appendChild(document.createElement('base'));
    base.href = 'app://localhost/index.html';
    try {
      const el = fixture(html);
      const event = click(document.getElementById('t') ?? el);
      expect(event.defaultPrevented).toBe(true);
      expect(shell.openUrl).not.toHaveBeenCalled();
    } finally {
      base.remove();
    }
  });

  it('sends an SVG web link and an image-map web area to the system browser', () => {
    fixture(
      '<div><svg><a href="https://example.com/s"><text id="s">s</text></a></svg><map name="m"><area id="a" href="https://example.com/a"></map></div>',
    );
    click(document.getElementById('s')!);
    click(document.getElementById('a')!);
    expect(shell.openUrl.mock.calls).toEqual([['https://example.com/s'], ['https://example.com/a']]);
  });

  it('lets a jump within the page happen in place', () => {
    const el = fixture('<a href="#fn1">1</a>');
    expect(click(el).defaultPrevented).toBe(false);
  });

  it('leaves alone a click a component has already cancelled', () => {
    const el = fixture('<a href="https://example.com/">x</a>');
    click(el, {}, true);
    expect(shell.openUrl).not.toHaveBeenCalled();
  });

  it('ignores a target that is not an element', () => {
    const el = fixture('<a href="https://example.com/">text</a>');
    const event = click(el.firstChild!);
    expect(event.defaultPrevented).toBe(false);
  });

  it('is installed once on the document', () => {
    const add = vi.spyOn(document, 'addEventListener');
    interceptExternalLinks();
    interceptExternalLinks();
    suppressContextMenu();
    suppressContextMenu();
    expect(add.mock.calls.map(([type]) => type)).toEqual(['click', 'contextmenu']);
    const a = fixture('<a href="https://example.com/z">z</a>');
    a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
    expect(shell.openUrl).toHaveBeenCalledWith('https://example.com/z');
    add.mockRestore();
  });
});

describe('context menu', () => {
  function menu(target: Element): MouseEvent {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'target', { value: target });
    handleContextMenu(event);
    return event;
  }

  it.each([
    ['an input', '<div><input id="t"></div>', false],
    ['a text area', '<div><textarea id="t"></textarea></div>', false],
    ['the editor', '<div contenteditable="true"><div><span id="t">x</span></div></div>', false],
    ['a read-only box', '<div contenteditable="false"><span id="t">x</span></div>', true],
    ['a plain element', '<div><span id="t">x</span></div>', true],
  ])('over %s: suppressed %s', (_label, html, suppressed) => {
    fixture(html);
    expect(menu(document.getElementById('t')!).defaultPrevented).toBe(suppressed);
  });

  it('is left alone over selected text', () => {
    const el = fixture('<p id="t">some text</p>');
    const range = document.createRange();
    range.selectNodeContents(el);
    window.getSelection()!.addRange(range);
    expect(menu(el).defaultPrevented).toBe(false);
  });
});
