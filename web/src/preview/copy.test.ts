// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { builtinTheme, builtinThemes, densityScale, renderArticle, type Theme } from '../render';
import { PNG_1X1, nodeFetch, startImageServer, type ImageServer } from '../testing/imageServer';

// The shell's pure helpers (base64) stay real; only what reaches the native side is faked.
vi.mock('../shell', async (real) => ({ ...(await real<typeof import('../shell')>()), nativeFetch: vi.fn(nodeFetch) }));

const { copyArticle, copyRunning } = await import('./copy');
const { imageDataCache } = await import('./remoteImages');
const { shortcutLabel } = await import('../common');
const { copiedHtml } = await import('./clipboard');
const { rewriteListItems } = await import('./listItems');
const { stripRenderMarks } = await import('./renderMarks');
const { sampleArticle } = await import('../vault');

let server: ImageServer;
let written: { html: string; text: string }[];
let clipboardWrite: ReturnType<typeof vi.fn>;
let warn: ReturnType<typeof vi.spyOn>;

beforeAll(async () => {
  server = await startImageServer();
  server.routes.set('/ok.png', { type: 'image/png', body: PNG_1X1, delay: 20 });
});
afterAll(() => server.close());

beforeEach(() => {
  imageDataCache.clear();
  written = [];
  clipboardWrite = vi.fn(async (items: ClipboardItem[]) => {
    const item = items[0];
    written.push({
      html: await (await item.getType('text/html')).text(),
      text: await (await item.getType('text/plain')).text(),
    });
  });
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { write: clipboardWrite } });
  // The DOM whose sanitiser the page trusts has no clipboard of its own: an item that holds its blobs.
  vi.stubGlobal(
    'ClipboardItem',
    class {
      constructor(readonly items: Record<string, Blob>) {}
      async getType(type: string) {
        return this.items[type];
      }
    },
  );
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  warn.mockRestore();
  vi.unstubAllGlobals();
});

const last = (list: string[]) => list[list.length - 1];

function screen() {
  const status: string[] = [];
  const busy: boolean[] = [];
  return { status, busy, hooks: { flashStatus: (t: string) => status.push(t), setCopying: (b: boolean) => busy.push(b) } };
}

const input = (text: string, theme: Theme | null = builtinTheme('classic')) => ({
  text,
  theme,
  images: {},
  scale: densityScale('standard'),
  options: { linkFootnotes: false },
});

describe('copyArticle', () => {
  it('copies the rendered article with inlined images, progress and the done message', async () => {
    const s = screen();
    const md = `# Title\n\nFirst line.\n\n![a](${server.origin}/ok.png)\n\n![b](${server.origin}/none.png)\n\n- one\n- two\n\n\`\`\`js\nconst x = 1;\n\`\`\`\n`;
    await copyArticle(input(md), s.hooks);
    expect(s.busy).toEqual([true, false]);
    expect(s.status).toEqual([
      '正在抓取外链图 1/2…',
      '正在抓取外链图 2/2…',
      `已复制，去公众号 ${shortcutLabel('V')} 粘贴（1 张外链图没抓到，仍是外链）`,
    ]);
    expect(written).toHaveLength(1);
    const { html, text } = written[0];
    expect(html.startsWith('<section style="')).toBe(true);
    expect(html).not.toMatch(/data-line|data-tip|class=/);
    expect(html).toContain('data:image/png;base64,' + PNG_1X1.toString('base64'));
    expect(html).toContain(`${server.origin}/none.png`);
    // The highlighter was loaded before rendering: the code carries colours.
    expect(html).toMatch(/<span style="color:[^"]+">const<\/span>/);
    expect(text.split('\n')).toEqual(expect.arrayContaining(['Title', 'First line.', 'one', 'two', 'const x = 1;']));
  });

  it('ends in "粘贴" when every image came through, and names two failures', async () => {
    const ok = screen();
    await copyArticle(input(`![a](${server.origin}/ok.png)`), ok.hooks);
    expect(last(ok.status)).toBe(`已复制，去公众号 ${shortcutLabel('V')} 粘贴`);
    const two = screen();
    await copyArticle(input(`![a](${server.origin}/x1.png) ![b](${server.origin}/x2.png)`), two.hooks);
    expect(last(two.status)).toMatch(/（2 张外链图没抓到，仍是外链）$/);
  });

  it('does nothing while a copy runs', async () => {
    const s = screen();
    const first = copyArticle(input(`![a](${server.origin}/slow-missing.png)`), s.hooks);
    expect(copyRunning()).toBe(true);
    await copyArticle(input('second'), s.hooks);
    await first;
    expect(copyRunning()).toBe(false);
    expect(s.busy).toEqual([true, false]);
    expect(written).toHaveLength(1);
    // Free again afterwards.
    await copyArticle(input('third'), s.hooks);
    expect(written).toHaveLength(2);
  });

  it('falls back to the selection copy when the clipboard refuses, and says "复制失败" when that fails too', async () => {
    clipboardWrite.mockRejectedValue(new DOMException('denied', 'NotAllowedError'));
    const exec = vi.fn(() => true);
    Object.defineProperty(document, 'execCommand', { configurable: true, value: exec });
    try {
      const s = screen();
      await copyArticle(input('Hello'), s.hooks);
      expect(exec).toHaveBeenCalledWith('copy');
      expect(last(s.status)).toMatch(/^已复制/);
      // The off-screen box is gone again.
      expect(document.body.querySelector('[contenteditable]')).toBeNull();

      exec.mockImplementation(() => {
        throw new Error('no copy here');
      });
      const f = screen();
      await copyArticle(input('Hello'), f.hooks);
      expect(f.status).toEqual(['复制失败']);
      expect(f.busy).toEqual([true, false]);
    } finally {
      delete (document as unknown as Record<string, unknown>).execCommand;
    }
  });

  it("copies the draft's own HTML as the preview shows it: no frames, forms, style sheets or scripts", async () => {
    const md = [
      '<iframe src="https://ex.com/x"></iframe>',
      '<form action="https://ex.com/f"><button formaction="https://ex.com/g">go</button></form>',
      '<style>body{display:none}</style>',
      '<meta http-equiv="refresh" content="0;url=https://ex.com/">',
      '<base href="https://ex.com/">',
      '<link rel="stylesheet" href="https://ex.com/s.css">',
      '<script>alert(1)</script>',
      '<p><img src="x.png" onerror="alert(2)"><a href=" javascript:alert(3)">link</a></p>',
      '<section style="position:relative;color:red">kept <b>bold</b></section>',
      'text after',
    ].join('\n\n');
    await copyArticle(input(md), screen().hooks);
    expect(written).toHaveLength(1);
    const { html, text } = written[0];
    expect(html).not.toMatch(/<(iframe|form|style|meta|base|link|script)\b|onerror|javascript:|formaction|action=/i);
    expect(html).toContain('<section style="position:relative;color:red">kept <b>bold</b></section>');
    expect(html).toContain('<button>go</button>');
    expect(text).toContain('text after');
  });

  it('leaves the copied HTML of articles made of Markdown alone', () => {
    for (const theme of builtinThemes) {
      const { html } = renderArticle(sampleArticle + '\n> [!tip] 提示\n> 正文\n', theme);
      expect(copiedHtml(html), theme.id).toBe(rewriteListItems(stripRenderMarks(html)));
    }
  });

  it('shows the message of a failure on the way and frees the button', async () => {
    const s = screen();
    await copyArticle(input('# x', {} as Theme), s.hooks);
    expect(s.status).toHaveLength(1);
    expect(s.status[0]).not.toBe('');
    expect(s.busy).toEqual([true, false]);
    expect(warn).toHaveBeenCalledWith('复制失败', expect.anything());
  });
});
