// A paragraph of thousands of lines in the real window: the preview lays it out as one paragraph,
// its lines breaking where a plain render of the article breaks them, and what the draft's own
// HTML left open in it (a hidden span, a link) holds through it as it does in the copy, before and
// after a key typed in it.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { clearStatus, copyButton, readClipboard, recordStatus, waitForStatus } from './copy-support.mjs';
import { seedLongOpen } from './long-draft.mjs';
import { rendererScript } from './renderer-bundle.mjs';

/** @type {import('./harness.mjs').User[]} */
const users = [];
after(async () => {
  for (const user of users) await user.cleanup();
});

/**
 * Soft-broken lines of a log, of varied length so that the lines of the preview end anywhere;
 * `raw` is written at the end of line `at`.
 * @param {number} lines
 * @param {string} word
 * @param {{ at: number, html: string }} [raw]
 */
function log(lines, word, raw) {
  const out = [];
  for (let i = 0; i < lines; i++) out.push(`${word}${i} ` + 'ab cd efg '.repeat(1 + (i % 5)) + `**${i % 7}**`);
  if (raw) out[raw.at] += raw.html;
  return out.join('\n');
}

const HIDDEN = ' <span style="display:none">藏起的字</b>';
const LINK = ' <a href="https://example.com/left-open">链接</b>';
const draft = [
  '# 长段落',
  '',
  log(1500, '行'),
  '',
  log(1500, '隐', { at: 700, html: HIDDEN }),
  '',
  log(1500, '链', { at: 700, html: LINK }),
  '',
].join('\n');

/**
 * Runs in the page: the text of the elements that `root`'s paragraphs hide (display:none written on
 * them) and that the link left open holds, each paragraph's own.
 */
const heldTexts = (/** @type {ParentNode} */ root) => {
  const of = (/** @type {string} */ sel) => Array.from(root.querySelectorAll(sel), (e) => e.textContent).join('');
  return { hidden: of('span[style*="display:none"]'), linked: of('a[href="https://example.com/left-open"]') };
};

test('a paragraph of thousands of lines is one paragraph, and what the draft left open holds as in the copy', async () => {
  const user = await makeUser();
  users.push(user);
  await seedLongOpen(user, { name: 'long.md', text: draft }, { name: 'short.md', text: '# 短稿\n\n一段。\n' });
  const script = await rendererScript();
  const app = await launch(user, { width: 1440, height: 900 });
  const { page } = app;
  try {
    const laidOut = () =>
      waitFor(
        () =>
          page.evaluate(() => {
            const body = document.querySelector('.check-body');
            return !!body && body.textContent.includes('链1499') && !body.querySelector('[data-preview-deferred]');
          }),
        { what: 'the whole article in the preview', timeout: 60000 },
      );
    await laidOut();
    await page.evaluate(script);

    // The lines of each long paragraph: where each one starts in the text and how wide it is,
    // against a plain render of the article beside the preview, in the same column.
    const lines = await page.evaluate((text) => {
      const { renderArticle, stripArticleTitle, previewSafeHtml } = globalThis.__benchRender;
      const shown = /** @type {HTMLElement} */ (document.querySelector('.check-body'));
      const plain = /** @type {HTMLElement} */ (shown.cloneNode(false));
      plain.innerHTML = previewSafeHtml(stripArticleTitle(renderArticle(text).body));
      shown.after(plain);
      const linesOf = (/** @type {HTMLElement} */ root) =>
        Array.from(root.children)
          .filter((p) => p.nodeName === 'P' && p.textContent.length > 20000)
          .map((p) => {
            const range = document.createRange();
            range.selectNodeContents(p);
            const top = p.getBoundingClientRect().top;
            // Each line's end: the rightmost edge of what lies on it (its boxes' tops within a pixel).
            /** @type {[number, number][]} */
            const ends = [];
            for (const r of range.getClientRects()) {
              const y = r.top - top;
              const line = ends.find(([at]) => Math.abs(at - y) < 1);
              if (line) line[1] = Math.max(line[1], Math.round(r.right));
              else ends.push([y, Math.round(r.right)]);
            }
            return ends.map(([, right]) => right).join(';');
          });
      const out = { shown: linesOf(shown), plain: linesOf(plain), paragraphs: shown.querySelectorAll(':scope > p').length };
      plain.remove();
      return out;
    }, draft);
    assert.equal(lines.plain.length, 3, 'the plain render holds the three long paragraphs');
    assert.equal(lines.shown.length, 3, 'the preview shows each long paragraph as one element');
    for (let i = 0; i < 3; i++)
      assert.ok(lines.shown[i] === lines.plain[i], `paragraph ${i + 1} breaks its lines as a plain render does`);

    await recordStatus(page);
    const copy = await copyButton(page);
    const compare = async (/** @type {string} */ when) => {
      await copy.click();
      await waitForStatus(page, /^已复制/);
      const copied = await readClipboard(app.display, 'text/html');
      await clearStatus(page);
      const held = await page.evaluate(
        (copied, heldSrc) => {
          const held = new Function(`return (${heldSrc})`)();
          const doc = new DOMParser().parseFromString(copied, 'text/html');
          return { preview: held(document.querySelector('.check-body')), copy: held(doc.body) };
        },
        copied,
        heldTexts.toString(),
      );
      assert.ok(held.copy.hidden.length > 10000, `the copy hides the rest of the second paragraph ${when}`);
      assert.ok(held.copy.linked.length > 10000, `the copy links the rest of the third paragraph ${when}`);
      assert.ok(held.preview.hidden === held.copy.hidden, `the preview hides what the copy hides ${when}`);
      assert.ok(held.preview.linked === held.copy.linked, `the preview links what the copy links ${when}`);
    };
    await compare('as opened');

    // A key near the end of the second and of the third paragraph, past what each left open.
    await page.evaluate(() => {
      const v = window.velkEditor.view();
      for (const word of ['隐1400 ', '链1400 ']) {
        const at = v.state.doc.toString().indexOf(word);
        v.dispatch({ changes: { from: at, insert: '字' }, selection: { anchor: at + 1 }, userEvent: 'input.type' });
      }
    });
    await waitFor(() => page.evaluate(() => (document.querySelector('.check-body')?.textContent ?? '').includes('字链1400')), {
      what: 'the keys in the preview',
    });
    await sleep(500);
    await laidOut();
    await compare('after a key in each');
  } finally {
    await app.stop();
  }
});
