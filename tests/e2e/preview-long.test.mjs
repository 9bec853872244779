// Opening a long draft in the real window: the preview takes its opening first and the rest in
// slices laid out later, and ends with exactly the article a full render gives, every piece laid
// out as usual; the copy of the opened draft is the whole article.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { copyButton, readClipboard, recordStatus, waitForStatus } from './copy-support.mjs';
import { seedLongAndShort } from './long-draft.mjs';
import { compareWithFullRender, rendererScript } from './renderer-bundle.mjs';

/** @type {import('./harness.mjs').User[]} */
const users = [];
after(async () => {
  for (const user of users) await user.cleanup();
});

/**
 * About `lines` lines of lists, quotes, code, tables, raw HTML and links defined at the very end.
 * @param {number} lines
 */
function longDraft(lines) {
  const out = ['# 长稿', '', '开头一段，引用 [定义在后][末尾] 和脚注[^1]。', ''];
  for (let i = 1; out.length < lines; i++) {
    const kind = i % 6;
    if (kind === 0) out.push(`## 第 ${i} 节`, '');
    else if (kind === 1) out.push(`- 项 ${i}`, `- [ ] 待办 ${i}`, '', `  续行 ${i}`, '');
    else if (kind === 2) out.push(`> 引用 ${i}`, '>', `> 第二段 ${i}`, '');
    else if (kind === 3) out.push('```js', `const a${i} = 1;`, '', `const b${i} = 2;`, '```', '');
    else if (kind === 4) out.push('| a | b |', '| - | - |', `| ${i} | <b>粗</b> |`, '');
    else
      out.push(`<div style="margin:4px 0"><p>原样 HTML ${i}</p></div>`, '', `段落 ${i} [链接](https://example.com/${i})。`, '');
  }
  out.push('长稿结尾。', '', '[末尾]: https://example.com/end', '', '[^1]: 脚注正文。', '');
  return out.join('\n');
}

test('a long draft opened from the tree ends as the full render, nothing left to lay out', async () => {
  const user = await makeUser();
  users.push(user);
  const long = longDraft(4000);
  await seedLongAndShort(user, { name: 'long.md', text: long }, { name: 'short.md', text: '# 短稿\n\n短稿的一段。\n' });
  const scripts = [await rendererScript(), await rendererScript('src/preview/articlePatch.ts', '__articlePatch')];
  const app = await launch(user, { width: 1440, height: 900 });
  const { page } = app;
  try {
    await waitFor(() => page.evaluate(() => document.querySelector('.tb-doc-name')?.textContent === 'short'), {
      what: 'the short draft open',
    });
    await sleep(500);
    await recordStatus(page);
    const copy = await copyButton(page);
    // The copy taken while the preview is still coming in is the whole article all the same.
    await page.evaluate(() => {
      const row = [...document.querySelectorAll('.tree-main')].find((b) => b.textContent.trim().startsWith('long'));
      if (!row) throw new Error('no row long in the file tree');
      row.click();
    });
    await waitFor(() => page.evaluate(() => document.querySelector('.tb-doc-name')?.textContent === 'long'), {
      what: 'the long draft open',
    });
    await copy.click();
    await waitForStatus(page, /^已复制/);
    const copied = await readClipboard(app.display, 'text/html');
    for (const text of ['开头一段', '第 954 节', '长稿结尾', '脚注正文', 'https://example.com/end']) {
      assert.ok(copied.includes(text), `the copy holds ${text}`);
    }
    await waitFor(
      () =>
        page.evaluate(() => {
          const body = document.querySelector('.check-body');
          return body?.textContent.includes('长稿结尾') && !body.querySelector('[data-preview-deferred]');
        }),
      { what: 'the whole long article laid out', timeout: 30000 },
    );
    for (const script of scripts) await page.evaluate(script);
    const result = await compareWithFullRender(page, long);
    assert.ok(result.same, `the preview differs from a full render at ${result.at}:\n${result.shown}\n${result.full}`);
    // The links defined at the very end and the footnote resolved in the opening.
    // The article was waited for above, laid out to its end.
    const head = await page.evaluate(() => {
      const article = /** @type {HTMLElement} */ (document.querySelector('.check-body'));
      return /** @type {Element} */ (article.firstElementChild).innerHTML;
    });
    assert.match(head, /href="https:\/\/example\.com\/end"/);
    assert.doesNotMatch(head, /\[\^1\]/);
  } finally {
    await app.stop();
  }
});
