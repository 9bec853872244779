// Copying the article: rich text with inline styles and inlined remote images on the system
// clipboard, with its plain-text twin; failed images stay remote and are named in the message.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, makeUser, waitFor } from './harness.mjs';
import {
  PNG_1X1,
  clearStatus,
  copyButton,
  readClipboard,
  recordStatus,
  seedWorkspace,
  startServer,
  statusTexts,
  waitForStatus,
} from './copy-support.mjs';

/** @type {import('./harness.mjs').User} */
let user;
/** @type {Awaited<ReturnType<typeof startServer>>} */
let server;
before(async () => {
  user = await makeUser();
  server = await startServer({
    // Slow enough to see the busy button and the progress texts.
    '/pic.png': { type: 'image/png', body: PNG_1X1, delay: 700 },
    '/page.html': { type: 'text/html; charset=utf-8', body: '<p>not an image</p>' },
  });
});
after(async () => {
  await server.close();
  await user.cleanup();
});

/** @param {string} origin */
function article(origin) {
  return [
    '# 复制测试',
    '',
    '第一段，带 **加粗** 和 `代码`。',
    '',
    '第二段。',
    '',
    `![图](${origin}/pic.png)`,
    '',
    `![网页](${origin}/page.html)`,
    '',
    `![没有](${origin}/missing.png)`,
    '',
    '- 甲项',
    '- 乙项',
    '',
    '> 引用的一行',
    '',
    '> [!TIP]',
    '> 提示框里的话',
    '',
    '```js',
    'const answer = 42;',
    '```',
    '',
    // The draft's own HTML that the preview does not let in.
    `<iframe src="${origin}/frame.html"></iframe>`,
    '',
    `<form action="${origin}/form"><input name="q"></form>`,
    '',
    '<style>p { color: red }</style>',
    '',
  ].join('\n');
}

test('copies the article as inline-styled HTML with the PNG inlined and a plain-text twin', async () => {
  await seedWorkspace(user, { '稿子.md': article(server.origin) });
  const app = await launch(user);
  try {
    const { page } = app;
    const button = await copyButton(page);
    await recordStatus(page);
    await button.click();
    // Busy while the images are fetched: the label changes and the button is disabled.
    await waitFor(() => button.evaluate((b) => b.disabled && b.textContent.includes('处理中…')), { what: 'the busy button' });
    const done = await waitForStatus(page, /^(已复制|复制失败)/);
    assert.equal(done.text, '已复制，去公众号 Ctrl+V 粘贴（2 张外链图没抓到，仍是外链）');
    const progress = (await statusTexts(page)).map((s) => s.text).filter((t) => t.startsWith('正在抓取外链图'));
    assert.ok(progress.length >= 1, 'progress shown');
    for (const t of progress) assert.match(t, /^正在抓取外链图 [1-3]\/3…$/);
    await waitFor(() => button.evaluate((b) => !b.disabled && b.textContent.includes('复制正文')), { what: 'the button back' });

    const html = await readClipboard(app.display, 'text/html');
    // The article itself: the styled wrapper with its elements, every look inline.
    assert.match(html, /<section style="[^"]*font-size[^"]*">/);
    assert.match(html, /<h1[^>]* style="[^"]+"[^>]*>[^<]*复制测试/);
    assert.match(html, /<strong[^>]* style="[^"]+"[^>]*>加粗<\/strong>/);
    assert.doesNotMatch(html, /data-line|data-tip/);
    assert.doesNotMatch(html, /\sclass="/);
    assert.doesNotMatch(html, /<style/i);
    assert.doesNotMatch(html, /<iframe|<form|frame\.html|\/form"/i);
    // The PNG inlined, the other two left as their addresses.
    assert.ok(html.includes('src="data:image/png;base64,' + PNG_1X1.toString('base64') + '"'), 'PNG inlined');
    assert.ok(!html.includes(`${server.origin}/pic.png`), 'PNG address gone');
    assert.ok(html.includes(`src="${server.origin}/page.html"`), 'non-image kept');
    assert.ok(html.includes(`src="${server.origin}/missing.png"`), '404 kept');
    // Lists rewritten for the target editor; code coloured (the highlighter was loaded first).
    assert.match(html, /<li[^>]*><section>甲项<\/section><\/li>/);
    assert.match(html, /<span style="color:[^"]+">const<\/span>/);

    const text = await readClipboard(app.display, 'text/plain');
    const lines = text.split('\n');
    for (const line of [
      '复制测试',
      '第一段，带 加粗 和 代码。',
      '第二段。',
      '甲项',
      '乙项',
      '引用的一行',
      '提示框里的话',
      'const answer = 42;',
    ]) {
      assert.ok(lines.includes(line), `plain text has the line ${line}:\n${text}`);
    }
    assert.doesNotMatch(text, /</);

    // A second copy: the PNG comes from the page's cache, the failures are tried again.
    assert.equal(server.hits('/pic.png'), 1);
    assert.equal(server.hits('/missing.png'), 1);
    await clearStatus(page);
    await button.click();
    await waitForStatus(page, /^已复制/);
    assert.equal(server.hits('/pic.png'), 1);
    assert.equal(server.hits('/missing.png'), 2);
    assert.equal(server.hits('/page.html'), 2);
  } finally {
    await app.stop();
  }
});
