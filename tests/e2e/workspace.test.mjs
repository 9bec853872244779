// The Workspace screen in the real window: the preview follows typing, carries only inline
// styles, the split drags and resets, the preview mode hides the editor, status texts go away,
// and screenshots of the whole screen in both appearances at two window sizes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, repoRoot, sleep, waitFor } from './harness.mjs';

const shots = path.join(repoRoot, 'tests/e2e/.tmp/workspace');

/** @type {import('./harness.mjs').User[]} */
const users = [];
before(async () => {
  await mkdir(shots, { recursive: true });
});
after(async () => {
  for (const user of users) await user.cleanup();
});

/**
 * A fresh user whose workspace is an empty folder: the workspace makes its sample article, which
 * exercises the renderer. `settings` goes into settings.json before the start.
 * @param {{ width?: number, height?: number, settings?: object }} [options]
 */
async function openWorkspace({ width = 1440, height = 900, settings } = {}) {
  const user = await makeUser();
  users.push(user);
  const vault = path.join(user.root, 'vault');
  await mkdir(vault, { recursive: true });
  await user.seedVault(vault);
  if (settings) await writeFile(path.join(user.configDir, 'settings.json'), JSON.stringify(settings));
  const app = await launch(user, { width, height });
  // The window opens at its own size; smaller sizes are the page's viewport, emulated.
  if ((await app.page.evaluate(() => innerWidth)) !== width) await app.page.setViewport({ width, height });
  await waitFor(() => app.page.evaluate(() => !!document.querySelector('.check-body [data-line]')), {
    what: 'the rendered preview',
  });
  return app;
}

/** Runs in the page: the editor's view, through the page's own test seam. */
const VIEW = `window.velkEditor.view()`;

test('typing updates the preview within a frame or two, and the article is inline-styled only', async () => {
  const app = await openWorkspace();
  const { page } = app;
  try {
    // A keystroke through the real keyboard reaches the preview.
    await page.click('.cm-content');
    await page.keyboard.press('End');
    await page.keyboard.type('键入');
    await waitFor(
      () => page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.check-body')).textContent.includes('键入')),
      {
        what: 'the typed text in the preview',
        timeout: 3000,
      },
    );

    // Frames between an edit and the preview showing it: the first edit warms up, then five more.
    const frames = [];
    for (let k = 0; k < 6; k++) {
      const n = await page.evaluate(
        (view, mark) =>
          new Promise((resolve) => {
            const v = new Function(`return ${view}`)();
            const body = /** @type {HTMLElement} */ (document.querySelector('.check-body'));
            let count = 0;
            let seen = false;
            const observer = new MutationObserver(() => {
              if (body.textContent.includes(mark)) seen = true;
            });
            observer.observe(body, { childList: true, subtree: true, characterData: true });
            const tick = () => {
              if (seen || count > 60) {
                observer.disconnect();
                resolve(seen ? count : -1);
                return;
              }
              count += 1;
              requestAnimationFrame(tick);
            };
            v.dispatch({ changes: { from: v.state.doc.length, insert: `\n\n${mark}\n` } });
            requestAnimationFrame(tick);
          }),
        VIEW,
        `新加的第${k}段`,
      );
      if (k > 0) frames.push(n);
      await sleep(200);
    }
    frames.sort((a, b) => a - b);
    assert.ok(frames[0] >= 0, `an edit never reached the preview: ${frames}`);
    // A frame or two here; the margin keeps a small, busy machine from failing it, while a render
    // that were deferred or held for a short article would still be far beyond it.
    assert.ok(frames[2] <= 6, `frames to the preview: ${frames}`);

    const audit = await page.evaluate(() => {
      const all = [...document.querySelectorAll('.check-body *')];
      return {
        count: all.length,
        withClass: all.filter((el) => el.hasAttribute('class')).map((el) => el.outerHTML.slice(0, 80)),
        // Table sections and rows are the library's plain tags; their cells carry the look.
        withoutStyle: all
          .filter((el) => !el.hasAttribute('style') && !['THEAD', 'TBODY', 'TR'].includes(el.tagName))
          .map((el) => el.outerHTML.slice(0, 80)),
        tags: [...new Set(all.map((el) => el.tagName))].sort(),
      };
    });
    assert.ok(audit.count > 50, `only ${audit.count} elements`);
    for (const tag of ['TABLE', 'BLOCKQUOTE', 'UL', 'CODE', 'A', 'STRONG']) assert.ok(audit.tags.includes(tag), tag);
    assert.deepEqual(audit.withClass, []);
    assert.deepEqual(audit.withoutStyle, []);
  } finally {
    await app.stop();
  }
});

test('the preview follows the editor scroll one way', async () => {
  const app = await openWorkspace();
  const { page } = app;
  try {
    // A long draft, so that both sides scroll.
    await page.evaluate((view) => {
      const v = new Function(`return ${view}`)();
      let text = '# 长文\n\n';
      for (let i = 0; i < 80; i++) text += `## 小节 ${i}\n\n第 ${i} 段的正文。\n\n`;
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text } });
    }, VIEW);
    await waitFor(
      () =>
        page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.check-body')).textContent.includes('小节 79')),
      {
        what: 'the long article',
      },
    );
    const scrollTo = (/** @type {'end' | 'top' | number} */ where) =>
      page.evaluate(
        (view, w) => {
          const v = new Function(`return ${view}`)();
          const s = v.scrollDOM;
          s.scrollTop = w === 'end' ? s.scrollHeight : w === 'top' ? 0 : w;
          return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 50))));
        },
        VIEW,
        where,
      );
    const preview = () =>
      page.evaluate(() => {
        const s = /** @type {HTMLElement} */ (document.querySelector('.article-scroll'));
        return { top: s.scrollTop, max: s.scrollHeight - s.clientHeight };
      });

    await scrollTo('end');
    let p = await preview();
    assert.ok(p.max > 500);
    assert.ok(Math.abs(p.top - p.max) <= 1, `at the end: ${JSON.stringify(p)}`);

    // The editor's top line is "## 小节 40": the preview puts that heading at its top. The editor
    // measures lines it had only estimated once they come into view, so aim again until it holds.
    const line = await page.evaluate(
      (view) => new Function(`return ${view}`)().state.doc.toString().split('\n').indexOf('## 小节 40'),
      VIEW,
    );
    await waitFor(
      () =>
        page.evaluate(
          (view, at) => {
            const v = new Function(`return ${view}`)();
            const top = v.lineBlockAt(v.state.doc.line(at + 1).from).top + v.documentPadding.top;
            if (Math.abs(v.scrollDOM.scrollTop - top) < 1) return true;
            v.scrollDOM.scrollTop = top;
            return false;
          },
          VIEW,
          line,
        ),
      { what: 'the editor scrolled to heading 40', interval: 50 },
    );
    /** @type {number | null} */
    let offset = null;
    const headingOffset = () =>
      page.evaluate((l) => {
        const s = /** @type {HTMLElement} */ (document.querySelector('.article-scroll'));
        const el = /** @type {HTMLElement} */ (s.querySelector(`[data-line="${l}"]`));
        return el.getBoundingClientRect().top - s.getBoundingClientRect().top;
      }, line);
    await waitFor(async () => Math.abs((offset = await headingOffset())) < 4, {
      what: 'heading 40 at the top of the preview',
      timeout: 3000,
      interval: 50,
    }).catch(() => assert.fail(`heading 40 is ${offset}px from the preview's top`));

    // Scrolling the preview by hand leaves the editor where it is.
    const editorTop = await page.evaluate((view) => new Function(`return ${view}`)().scrollDOM.scrollTop, VIEW);
    await page.evaluate(() => {
      /** @type {HTMLElement} */ (document.querySelector('.article-scroll')).scrollTop = 0;
    });
    await sleep(100);
    assert.equal(await page.evaluate((view) => new Function(`return ${view}`)().scrollDOM.scrollTop, VIEW), editorTop);

    await scrollTo('top');
    p = await preview();
    assert.equal(p.top, 0);
  } finally {
    await app.stop();
  }
});

test("scrolling down a long draft step by step, the block at the editor's top line stays at the preview's top", async () => {
  const app = await openWorkspace();
  const { page } = app;
  try {
    // Paragraphs of uneven length: the preview's blocks are not the editor's lines scaled.
    await page.evaluate((view) => {
      const v = new Function(`return ${view}`)();
      let text = '# 长文\n\n';
      for (let i = 0; i < 160; i++) text += `第 ${i} 段：` + '这一段的正文写得长短不一。'.repeat(1 + (i % 5) * 3) + '\n\n';
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text } });
    }, VIEW);
    await waitFor(
      () =>
        page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.check-body')).textContent.includes('第 159 段')),
      {
        what: 'the long article',
      },
    );
    // Where the preview's top edge stands against the blocks around the editor's top line: the
    // last block starting at or before that line and the next one. The mapping puts the edge
    // between their tops.
    const standing = () =>
      page.evaluate((view) => {
        const v = new Function(`return ${view}`)();
        const h = Math.max(0, v.scrollDOM.scrollTop - v.documentPadding.top);
        const line = v.state.doc.lineAt(v.lineBlockAtHeight(h).from).number - 1;
        const s = /** @type {HTMLElement} */ (document.querySelector('.article-scroll'));
        const edge = s.getBoundingClientRect().top;
        const blocks = [...s.querySelectorAll('.check-body [data-line]')];
        let at = -1;
        for (let i = 0; i < blocks.length; i++) if (Number(blocks[i].getAttribute('data-line')) <= line) at = i;
        const top = (/** @type {Element | undefined} */ el) => (el ? el.getBoundingClientRect().top - edge : null);
        return { line, block: top(blocks[at]), next: top(blocks[at + 1]), scrolled: s.scrollTop };
      }, VIEW);
    /** @typedef {Awaited<ReturnType<typeof standing>>} Standing */
    const holds = (/** @type {Standing} */ p) => p.block !== null && p.next !== null && p.block <= 3 && p.next >= -3;
    // Typed at its start: it is set inside the waits' callbacks, which the checker does not follow.
    let last = /** @type {Standing | null} */ (null);
    for (let step = 1; step <= 14; step++) {
      await page.evaluate((view) => {
        new Function(`return ${view}`)().scrollDOM.scrollTop += 180;
      }, VIEW);
      await waitFor(async () => holds((last = await standing())), {
        what: `the preview at the editor's top line after step ${step}`,
        timeout: 3000,
        interval: 50,
      }).catch(() => assert.fail(`after step ${step}: ${JSON.stringify(last)}`));
    }
    // The steps went well into the draft, not through its first screen only.
    assert.ok(/** @type {Standing} */ (last).line > 30, JSON.stringify(last));
  } finally {
    await app.stop();
  }
});

test("a draft's own fixed full-window box stays inside the preview's article; wide content still scrolls", async () => {
  const app = await openWorkspace();
  const { page } = app;
  try {
    await page.evaluate((view) => {
      const v = new Function(`return ${view}`)();
      const cell = 'W'.repeat(160);
      const text = [
        '# 覆盖',
        '<div data-cover style="position:fixed;inset:0;z-index:2147483647;background:#c0392b;color:#fff;font-size:40px">假的界面</div>',
        '<div data-corner style="position:absolute;left:0;top:0;width:100vw;height:100vh;z-index:2147483647"></div>',
        '正文第一段。',
        `| 甲 | 乙 |\n|---|---|\n| ${cell} | 尾格 |`,
        '```js\nconst line = "' + 'x'.repeat(400) + '";\n```',
        '正文最后一段。',
      ].join('\n\n');
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: text + '\n' } });
    }, VIEW);
    await waitFor(() => page.evaluate(() => !!document.querySelector('.check-body [data-cover]')), {
      what: 'the cover in the preview',
    });
    await page.screenshot({ path: path.join(shots, 'contained-cover.png') });

    // The application's own controls are still what a click there reaches.
    const hits = await page.evaluate(() => {
      const at = (/** @type {string} */ sel) => {
        const r = /** @type {HTMLElement} */ (document.querySelector(sel)).getBoundingClientRect();
        const el = document.elementFromPoint(r.left + r.width / 2, r.top + Math.min(r.height / 2, 12));
        return el && !el.closest('.check-body') && !!el.closest(sel);
      };
      return { toolbar: at('.toolbar'), editor: at('.cm-content'), paneHead: at('.pane-head'), articleHead: at('.article-head') };
    });
    assert.deepEqual(hits, { toolbar: true, editor: true, paneHead: true, articleHead: true });
    const placed = await page.evaluate(() => {
      const body = /** @type {HTMLElement} */ (document.querySelector('.check-body')).getBoundingClientRect();
      const cover = /** @type {HTMLElement} */ (document.querySelector('[data-cover]')).getBoundingClientRect();
      return { top: cover.top - body.top, left: cover.left - body.left, width: cover.width - body.width };
    });
    assert.deepEqual(placed, { top: 0, left: 0, width: 0 });

    // Wide content: the same sizes as without the containment, the pane scrolls sideways to the
    // table's last cell and the code block scrolls in itself.
    const sizes = await page.evaluate(() => {
      for (const el of document.querySelectorAll('[data-cover], [data-corner]')) el.remove();
      const scroller = /** @type {HTMLElement} */ (document.querySelector('.article-scroll'));
      const body = /** @type {HTMLElement} */ (document.querySelector('.check-body'));
      const pre = /** @type {HTMLElement} */ (body.querySelector('pre'));
      const measure = () => ({
        scrollWidth: scroller.scrollWidth,
        scrollHeight: scroller.scrollHeight,
        tableWidth: /** @type {HTMLElement} */ (body.querySelector('table')).getBoundingClientRect().width,
        preScroll: pre.scrollWidth - pre.clientWidth,
      });
      const contained = measure();
      body.style.transform = 'none';
      body.style.overflowY = 'visible';
      const plain = measure();
      body.style.transform = '';
      body.style.overflowY = '';
      return { contained, plain, clientWidth: scroller.clientWidth };
    });
    assert.deepEqual(sizes.contained, sizes.plain);
    assert.ok(sizes.contained.scrollWidth > sizes.clientWidth + 200, JSON.stringify(sizes));
    assert.ok(sizes.contained.preScroll > 200, JSON.stringify(sizes));
    const lastCell = await page.evaluate(() => {
      const scroller = /** @type {HTMLElement} */ (document.querySelector('.article-scroll'));
      const cell = /** @type {HTMLElement} */ ([...scroller.querySelectorAll('td')].pop());
      cell.scrollIntoView({ block: 'center', inline: 'end' });
      const r = cell.getBoundingClientRect();
      const s = scroller.getBoundingClientRect();
      return { scrolledSideways: scroller.scrollLeft > 0, inView: r.left >= s.left && r.right <= s.right + 1 };
    });
    assert.deepEqual(lastCell, { scrolledSideways: true, inView: true });
    await page.screenshot({ path: path.join(shots, 'contained-wide.png') });
  } finally {
    await app.stop();
  }
});

test('the split drags between its limits, resets on double-click; the preview mode hides the editor', async () => {
  const app = await openWorkspace();
  const { page } = app;
  try {
    const boxes = () =>
      page.evaluate(() => {
        const r = (/** @type {string} */ sel) => /** @type {HTMLElement} */ (document.querySelector(sel)).getBoundingClientRect();
        const bar = r('.split-bar');
        return {
          split: { left: r('.split').left, width: r('.split').width },
          editor: r('.editor-side').width,
          preview: r('.preview-side').width,
          bar: {
            x: bar.left + bar.width / 2,
            y: bar.top + bar.height / 2,
            display: getComputedStyle(/** @type {HTMLElement} */ (document.querySelector('.split-bar'))).display,
          },
        };
      });
    const widthModeBecomes = (/** @type {string} */ mode) =>
      waitFor(
        async () =>
          (await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.preview-side')).dataset.width)) ===
          mode,
        {
          what: `the preview's ${mode} frame`,
          timeout: 10000,
          interval: 50,
        },
      );
    const start = await boxes();
    // 1440 px window: the initial split is 70.1 %, and the preview keeps its 430 px.
    const pctOf = (/** @type {Awaited<ReturnType<typeof boxes>>} */ b) => (b.editor / b.split.width) * 100;
    assert.equal(
      await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.editor-side')).style.width),
      '70.1%',
    );
    const initial = Math.min(start.split.width * 0.701, start.split.width - 430);
    assert.ok(Math.abs(start.editor - initial) < 1, `initial ${start.editor} vs ${initial}`);

    await page.mouse.move(start.bar.x, start.bar.y);
    await page.mouse.down();
    await page.mouse.move(start.split.left + 300, start.bar.y, { steps: 5 });
    const during = await page.evaluate(() => ({
      root: document.documentElement.classList.contains('split-dragging'),
      cursor: document.body.style.cursor,
      noTransition: /** @type {HTMLElement} */ (document.querySelector('.editor-side')).classList.contains('no-transition'),
    }));
    assert.deepEqual(during, { root: true, cursor: 'col-resize', noTransition: true });
    await page.mouse.move(start.split.left - 200, start.bar.y, { steps: 5 });
    await page.mouse.up();
    const left = await boxes();
    assert.ok(Math.abs(left.editor - 180) < 1.5, `far left: editor ${left.editor}`);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('split-dragging')), false);
    assert.equal(await page.evaluate(() => document.body.style.cursor), '');

    await page.mouse.move(left.bar.x, left.bar.y);
    await page.mouse.down();
    await page.mouse.move(start.split.left + start.split.width + 300, left.bar.y, { steps: 8 });
    await page.mouse.up();
    const right = await boxes();
    assert.ok(Math.abs(right.editor - (right.split.width - 430)) < 1.5, `far right: editor ${right.editor}`);
    // The 430 px are the preview's and the bar's together (the bar lies 10 px in the flow).
    assert.ok(Math.abs(right.preview + 10 - 430) < 1.5, `far right: preview ${right.preview}`);

    // Somewhere in the middle, then back with a double-click.
    await page.mouse.move(right.bar.x, right.bar.y);
    await page.mouse.down();
    await page.mouse.move(start.split.left + start.split.width / 2, right.bar.y, { steps: 5 });
    await page.mouse.up();
    const mid = await boxes();
    assert.ok(Math.abs(pctOf(mid) - 50) < 1, `middle ${pctOf(mid)}`);
    await page.mouse.click(mid.bar.x, mid.bar.y, { clickCount: 2 });
    const expected = Math.round(((mid.split.width - 430) / mid.split.width) * 1000) / 10;
    const reset = await waitFor(
      async () => {
        const b = await boxes();
        return Math.abs(pctOf(b) - expected) < 0.1 ? b : null;
      },
      { what: `the split to reset to ${expected} %`, timeout: 10000 },
    );
    assert.ok(Math.abs(pctOf(reset) - expected) < 0.1, `reset ${pctOf(reset)} vs ${expected}`);

    // The preview mode: the editor collapses, keeps its text, the bar goes.
    const textBefore = await page.evaluate((view) => new Function(`return ${view}`)().state.doc.toString(), VIEW);
    await page.click('.segmented .seg-btn:nth-child(2)');
    // The collapse is animated: wait for it to settle rather than for a fixed time.
    const inPreview = await waitFor(
      async () => {
        const b = await boxes();
        return b.editor === 0 && Math.abs(b.preview - b.split.width) < 1 ? b : null;
      },
      { what: 'the editor to collapse', timeout: 10000 },
    );
    assert.equal(
      await page.evaluate(() =>
        /** @type {HTMLElement} */ (document.querySelector('.editor-side')).classList.contains('collapsed'),
      ),
      true,
    );
    assert.equal(inPreview.editor, 0);
    assert.equal(inPreview.bar.display, 'none');
    assert.ok(Math.abs(inPreview.preview - inPreview.split.width) < 1);
    assert.equal(
      await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.seg-btn.active')).textContent),
      '预览',
    );
    // The preview is wide now: the desktop frame (the pane measures itself from a resize observer).
    await widthModeBecomes('desktop');

    await page.click('.segmented .seg-btn:nth-child(1)');
    const back = await waitFor(
      async () => {
        const b = await boxes();
        return Math.abs(pctOf(b) - expected) < 0.1 ? b : null;
      },
      { what: 'the split to come back', timeout: 10000 },
    );
    assert.ok(Math.abs(pctOf(back) - expected) < 0.1);
    assert.equal(await page.evaluate((view) => new Function(`return ${view}`)().state.doc.toString(), VIEW), textBefore);
    await widthModeBecomes('phone');
  } finally {
    await app.stop();
  }
});

test('a status text goes away after about 2.2 s', async () => {
  const app = await openWorkspace();
  const { page } = app;
  try {
    // Timed inside the page, from the text showing to its element going: polling from here
    // would add the latency of a busy machine to either end.
    await page.evaluate(() => {
      const times = (window.__statusTimes = /** @type {{ shown?: number, text?: string, gone?: number }} */ ({}));
      const observer = new MutationObserver(() => {
        const el = document.querySelector('.status');
        if (el?.classList.contains('show') && times.shown === undefined) {
          times.shown = performance.now();
          times.text = el.textContent;
        }
        if (!el && times.shown !== undefined && times.gone === undefined) {
          times.gone = performance.now();
          observer.disconnect();
        }
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
    });
    await page.click('.file-tree button[aria-label="新建草稿"]');
    const times = await waitFor(
      () => page.evaluate(() => (window.__statusTimes.gone !== undefined ? window.__statusTimes : null)),
      {
        what: 'the status text to show and go',
        timeout: 10000,
        interval: 50,
      },
    );
    assert.match(times.text, /^已新建「草稿 \d+」$/);
    const gone = times.gone - times.shown;
    // About its 2.2 s, counted from the call that showed it: the margins are for the render that
    // puts it on screen and the one that takes it away, which a busy machine may hold back.
    assert.ok(gone >= 1800 && gone <= 5000, `gone after ${gone} ms`);
    // The new draft is open, its name in the toolbar.
    assert.match(
      await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.tb-doc-name')).textContent),
      /^草稿 \d+$/,
    );
  } finally {
    await app.stop();
  }
});

for (const appearance of ['light', 'dark']) {
  for (const [width, height] of [
    [1440, 900],
    [900, 600],
  ]) {
    test(`screenshot: ${appearance} at ${width} × ${height}`, async () => {
      const app = await openWorkspace({ width, height, settings: { 'ui.appearance': appearance } });
      try {
        const { page } = app;
        assert.equal(await page.evaluate(() => document.documentElement.dataset.appearance), appearance);
        // Let the saving mark, fonts and highlighting settle.
        await sleep(1200);
        const size = await page.evaluate(() => [innerWidth, innerHeight]);
        assert.deepEqual(size, [width, height]);
        await page.screenshot({ path: path.join(shots, `workspace-${appearance}-${width}x${height}.png`) });
      } finally {
        await app.stop();
      }
    });
  }
}
