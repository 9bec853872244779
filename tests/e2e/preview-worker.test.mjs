// A draft long enough to be rendered in the render worker, in the real window: the preview ends
// with exactly the article a render on the page gives (images, footnotes, coloured code), and an
// edit made while a render is out ends with the edited article, not the one before it.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { seedLongAndShort } from './long-draft.mjs';
import { compareWithFullRender, rendererScript } from './renderer-bundle.mjs';

/** @type {import('./harness.mjs').User[]} */
const users = [];
after(async () => {
  for (const user of users) await user.cleanup();
});

// A 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

/**
 * Well over the worker's threshold of characters: code, images, footnotes, links.
 * @param {number} blocks
 */
function longDraft(blocks) {
  const out = ['# 长稿', '', '开头一段，图 ![点](pics/dot.png) 和脚注[^1]。', ''];
  for (let i = 1; i <= blocks; i++) {
    const kind = i % 5;
    if (kind === 0) out.push(`## 第 ${i} 节`, '');
    else if (kind === 1) out.push('```js', `const a${i} = { n: ${i}, s: "字" };`, '```', '');
    else if (kind === 2) out.push(`![点 ${i}](dot.png) 一行文字 ${i}，[链接](https://example.com/${i})。`, '');
    else if (kind === 3) out.push(`- 项 ${i}`, `- [x] 做完 ${i}`, '');
    else out.push(`段落 ${i}：写一点中文内容，也夹着 English words 和脚注[^1]。`, '');
  }
  out.push('长稿结尾。', '', '[^1]: 脚注正文。', '');
  return out.join('\n');
}

test('a draft rendered in the worker shows the full render, and the newest edit wins', async () => {
  const user = await makeUser();
  users.push(user);
  const long = longDraft(8000);
  assert.ok(long.length > 250_000);
  const vault = await seedLongAndShort(
    user,
    { name: 'long.md', text: long },
    { name: 'short.md', text: '# 短稿\n\n短稿的一段。\n' },
  );
  await mkdir(path.join(vault, 'pics'), { recursive: true });
  await writeFile(path.join(vault, 'pics', 'dot.png'), PNG);
  const images = { 'pics/dot.png': `data:image/png;base64,${PNG.toString('base64')}` };
  const scripts = [await rendererScript(), await rendererScript('src/preview/articlePatch.ts', '__articlePatch')];
  const app = await launch(user, { width: 1440, height: 900 });
  const { page } = app;
  const laidOut = (/** @type {string} */ ending) =>
    waitFor(
      () =>
        page.evaluate((ending) => {
          const body = document.querySelector('.check-body');
          return body?.textContent.includes(ending) && !body.querySelector('[data-preview-deferred]');
        }, ending),
      { what: `the article laid out up to ${ending}`, timeout: 60000 },
    );
  try {
    await waitFor(() => page.evaluate(() => document.querySelector('.tb-doc-name')?.textContent === 'short'), {
      what: 'the short draft open',
    });
    await sleep(500);
    await page.evaluate(() => {
      const row = [...document.querySelectorAll('.tree-main')].find((b) => b.textContent.trim().startsWith('long'));
      if (!row) throw new Error('no row long in the file tree');
      row.click();
    });
    await laidOut('长稿结尾');
    // The app scheme and the page's script policy let the worker start.
    assert.ok(
      page.workers().some((w) => /\/assets\/worker-[^/]*\.js$/.test(w.url())),
      'the render worker runs',
    );
    for (const script of scripts) await page.evaluate(script);
    // Until the preview has settled (coloured code may still arrive), the last comparison tells
    // where it differs.
    const settled = async (/** @type {string} */ text) => {
      let last = await compareWithFullRender(page, text, images);
      await waitFor(async () => (last = await compareWithFullRender(page, text, images)).same, {
        what: 'the preview to read as the full render',
        timeout: 30000,
        interval: 500,
      }).catch(() => {});
      return last;
    };
    let result = await settled(long);
    assert.ok(result.same, `the preview differs from a full render at ${result.at}:\n${result.shown}\n${result.full}`);
    // A long article stands in groups that the engine lays out apart: the pieces of the first
    // groups, once each has been on screen (a group off screen counts at its last laid-out
    // height), stand where the same pieces stand in one plain container.
    const tops = await page.evaluate(async () => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      // Laid out to its end above.
      const article = /** @type {HTMLElement} */ (document.querySelector('.check-body'));
      const groups = [...article.children].slice(0, 8);
      for (const g of groups) {
        g.scrollIntoView();
        await frame();
        await frame();
      }
      const plain = document.createElement('div');
      plain.className = 'check-body';
      for (const g of groups) for (const n of g.childNodes) plain.appendChild(n.cloneNode(true));
      article.after(plain);
      await Promise.all(
        [.../** @type {NodeListOf<HTMLImageElement>} */ (plain.querySelectorAll('img'))].map((img) =>
          img.decode().catch(() => {}),
        ),
      );
      const from = (/** @type {Element} */ el, /** @type {Element} */ box) =>
        el.getBoundingClientRect().top - box.getBoundingClientRect().top;
      const grouped = groups.flatMap((g) => [...g.children]).map((el) => from(el, article));
      const alone = [...plain.children].map((el) => from(el, plain));
      plain.remove();
      // The article's own scroller.
      /** @type {HTMLElement} */ (document.querySelector('.article-scroll')).scrollTop = 0;
      return { grouped, alone, groups: article.childElementCount, grouping: article.hasAttribute('data-preview-grouped') };
    });
    assert.ok(tops.grouping && tops.groups > 10, `the article is grouped (${tops.groups} groups)`);
    assert.ok(tops.grouped.length > 1500);
    // Within what the two placements round to: a margin kept apart would be ten pixels or more.
    assert.equal(tops.grouped.length, tops.alone.length);
    const off = tops.grouped.findIndex((top, i) => Math.abs(top - tops.alone[i]) > 0.5);
    assert.equal(off, -1, `piece ${off} stands at ${tops.grouped[off]} grouped, ${tops.alone[off]} alone`);
    const shown = await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.check-body')).innerHTML);
    assert.match(shown, /src="data:image\/png;base64,/);
    assert.match(shown, /<span style="[^"]*color/);

    // Two edits in quick succession, the second while the first one's render is still out.
    await page.evaluate(() => {
      const v = window.velkEditor.view();
      v.dispatch({ changes: { from: v.state.doc.length, insert: '\n第一次改动。\n' } });
    });
    await sleep(1700);
    await page.evaluate(() => {
      const v = window.velkEditor.view();
      v.dispatch({ changes: { from: v.state.doc.length, insert: '\n第二次改动。\n' } });
    });
    await laidOut('第二次改动');
    const edited = await page.evaluate(() => window.velkEditor.view().state.doc.toString());
    assert.ok(edited.endsWith('第二次改动。\n'));
    result = await settled(edited);
    assert.ok(result.same, `the edited preview differs from a full render at ${result.at}:\n${result.shown}\n${result.full}`);
  } finally {
    await app.stop();
  }
});
