import { describe, expect, it, vi } from 'vitest';
import { classicTheme } from './themes';
import { densityScale } from './density';
import { renderImagesFrom } from './images';
import { loadHighlighter } from './highlight';
import { renderArticle, type RenderResult } from './renderArticle';
import { createOffThreadRenderer, SUPERSEDED, type WorkerPort } from './workerClient';
import { createRenderHost, type FromWorker, type ToWorker } from './workerHost';
import { RELATIVE_LINE, splitArticle, type ArticleSplit } from './articleChunks';

/** A page and a worker host joined as a real worker joins them: each message cloned, delivered later. */
function channel(onSplit?: (result: RenderResult, split: ArticleSplit) => void, keysPerTurn?: number) {
  const sent: ToWorker[] = [];
  const port: WorkerPort = { postMessage: () => {}, onmessage: null, onerror: null };
  const host = createRenderHost((m: FromWorker) => {
    const copy = structuredClone(m);
    setTimeout(() => port.onmessage?.({ data: copy }), 0);
  }, keysPerTurn);
  port.postMessage = (m) => {
    sent.push(m);
    const copy = structuredClone(m);
    setTimeout(() => host(copy), 0);
  };
  return { port, sent, renderer: createOffThreadRenderer(port, onSplit) };
}

const images = renderImagesFrom({ 'img/猫.png': 'data:image/png;base64,iVBORw0KGgo=', 'b.gif': 'data:image/gif;base64,R0lGOD' });
const fixtures: [string, string, boolean][] = [
  [
    'images, found, missing and named like an object member',
    '# 题\n\n![猫](img/猫.png) ![b](b.gif)\n\n![x](constructor) ![y](nope.png)\n',
    false,
  ],
  ['link footnotes and written footnotes', '正文 [外链](https://example.com/a) 和脚注[^1]。\n\n[^1]: 注释 **粗**\n', false],
  [
    'highlighted code, a task list and a table',
    '```ts\nconst a: number = 1;\n```\n\n- [x] 做完\n- [ ] 没做\n\n| a | b |\n|---|---|\n| 1 | 2 |\n',
    true,
  ],
];

describe('the render worker', () => {
  it.each(fixtures)('gives the page the same article as a render on the page: %s', async (_, md, highlight) => {
    if (highlight) await loadHighlighter();
    const scale = densityScale('compact');
    const options = { linkFootnotes: true };
    const { renderer } = channel();
    const got = await renderer.render(md, classicTheme, images, scale, options, highlight);
    expect(got).toEqual(renderArticle(md, classicTheme, images, scale, options));
  });

  it.each(fixtures)('hands over the preview’s pieces of the article as the page cuts them: %s', async (_, md, highlight) => {
    if (highlight) await loadHighlighter();
    const splits: [string, ArticleSplit][] = [];
    const { renderer } = channel((result, split) => splits.push([result.body, split]));
    const got = await renderer.render(md, classicTheme, images, null, { linkFootnotes: true }, highlight);
    expect(splits).toEqual([[got.body, splitArticle(got.body)]]);
    expect(splits[0][1].chunks.length).toBeGreaterThan(0);
  });

  it('sends what changed since its last answer, and the page ends with the same articles', async () => {
    const messages: FromWorker[] = [];
    const { renderer, port, sent } = channel((result, split) => expect(split).toEqual(splitArticle(result.body)));
    const receive = port.onmessage!;
    port.onmessage = (event) => {
      messages.push(event.data);
      receive(event);
    };
    const text = '# 题\n\n' + Array.from({ length: 200 }, (_, i) => `第 ${i} 段 [链](https://ex.com/${i})`).join('\n\n');
    // Each edit made on the one before.
    const edits = [text.replace('第 100 段', '第一百段')];
    edits.push(edits[0].replace('第 120 段', '第一二〇段'));
    edits.push(edits[1].replace('第 50 段', '第 50 段\n\n新的一段'));
    edits.push(edits[2] + '\n\n尾');
    await renderer.render(text, classicTheme, images, null, null, false);
    // One that the next one overtakes while it renders: its answer still comes, and counts.
    const overtaken = expect(renderer.render(edits[0], classicTheme, images, null, null, false)).rejects.toThrow(SUPERSEDED);
    await new Promise((r) => setTimeout(r, 0));
    for (const md of edits.slice(1)) {
      const got = await renderer.render(md, classicTheme, images, null, null, false);
      expect(got).toEqual(renderArticle(md, classicTheme, images));
    }
    await overtaken;
    const rendered = messages.flatMap((m) => (m.kind === 'rendered' ? [m] : []));
    expect(rendered.length).toBe(5);
    const whole = renderArticle(text, classicTheme, images).body.length;
    // A change within a line: a piece of the article and one chunk.
    for (const m of rendered.slice(1, 3)) {
      expect(JSON.stringify(m).length).toBeLessThan(whole / 20);
      expect(m.split.fresh.length).toBe(1);
    }
    // New lines renumber the marks below them, but the chunks below stay as they were.
    expect(rendered[3].split.fresh.length).toBeLessThanOrEqual(3);
    // The draft crosses whole once; after that, each request carries its changes.
    const texts = sent.flatMap((m) => (m.kind === 'render' ? [m.text] : []));
    expect(typeof texts[0]).toBe('string');
    expect(texts.slice(1).map((t) => typeof t !== 'string' && t.middle.length < 20)).toEqual([true, true, true, true]);
  });

  it('sends a long article’s new pieces ahead in turns, and the page ends with the same articles', async () => {
    const forms: string[] = [];
    const { renderer, port } = channel((result, split) => expect(split).toEqual(splitArticle(result.body)), 1);
    const receive = port.onmessage!;
    port.onmessage = (event) => {
      const m = event.data;
      forms.push(m.kind === 'rendered' ? `${'frame' in m.body ? 'frame' : 'edit'} ${m.keysAhead}` : m.kind);
      receive(event);
    };
    const text = '# 题\n\n' + Array.from({ length: 4 }, (_, i) => `第 ${i} 段`).join('\n\n');
    // The draft's own marks, however written, read back from the pieces: the body comes as a frame.
    const edits = [text, text.replace('第 2 段', '第 2 段\n\n新段'), text + `\n\n<p data-line="${RELATIVE_LINE}7">原样</p>`];
    for (const md of edits) {
      const got = await renderer.render(md, classicTheme, images, null, null, false);
      expect(got).toEqual(renderArticle(md, classicTheme, images));
    }
    // Every new piece in a turn of its own (one character a turn here), ahead of its render.
    expect(forms).toEqual([...Array(4).fill('pieces'), 'frame true', 'pieces', 'frame true', 'pieces', 'pieces', 'frame true']);
  });

  it('supersedes a render in flight, skips overtaken requests and sends the images once per set', async () => {
    const { renderer, sent } = channel();
    const first = renderer.render('# 一', classicTheme, images, null, null, false);
    const second = renderer.render('# 二', classicTheme, images, null, null, false);
    const third = renderer.render('# 三', classicTheme, images, null, null, false);
    await expect(first).rejects.toThrow(SUPERSEDED);
    await expect(second).rejects.toThrow(SUPERSEDED);
    expect((await third).body).toBe(renderArticle('# 三', classicTheme, images).body);
    const other = renderImagesFrom({ 'c.png': 'data:image/png;base64,AA' });
    expect((await renderer.render('![c](c.png)', classicTheme, other, null, null, false)).body).toContain(
      'data:image/png;base64,AA',
    );
    expect(sent.filter((m) => m.kind === 'images').length).toBe(2);
  });

  it('renders only the newest of the requests that queued up behind a render', async () => {
    const replies: number[] = [];
    const host = createRenderHost((m) => replies.push(m.id));
    for (const id of [1, 2, 3, 4])
      host({ kind: 'render', id, text: `# ${id}`, theme: classicTheme, scale: null, options: null, highlight: false });
    // Waiting for the exact list fails if 2 or 3 is ever answered, as the list then never reads [1, 4].
    await vi.waitFor(() => expect(replies).toEqual([1, 4]), { timeout: 10_000 });
  });

  it('hands renders back to the page once the worker broke, and when inputs cannot cross', async () => {
    const { port, renderer } = channel();
    const uncloneable = { ...classicTheme, body: { ...classicTheme.body, font: (() => 'x') as unknown as string } };
    await expect(renderer.render('# a', uncloneable, images, null, null, false)).rejects.toThrow();
    expect(renderer.usable()).toBe(true);
    const inFlight = renderer.render('# a', classicTheme, images, null, null, false);
    port.onerror?.(new Event('error'));
    await expect(inFlight).rejects.toThrow();
    expect(renderer.usable()).toBe(false);
  });
});
