// The publish dialog in the real window: the toolbar opens it with the article's title, it asks
// for credentials before anything else, stores the publish settings, and reports failed local
// checks in its footer. WeChat itself is never contacted: every case stops before the network.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, repoRoot, waitFor } from './harness.mjs';
import { seedWorkspace } from './copy-support.mjs';

const shots = path.join(repoRoot, 'tests/e2e/.tmp/publish');
const SECRET = 'e2e-secret-never-shown';
/** @type {import('./harness.mjs').User} */
let user;
after(async () => {
  await user?.cleanup();
});

async function openWorkspace() {
  const app = await launch(user, { width: 1440, height: 900 });
  await waitFor(() => app.page.evaluate(() => document.querySelector('.check-body')?.textContent.includes('正文一段') ?? false), {
    what: 'the rendered preview',
    timeout: 30000,
  });
  return app;
}

/** @typedef {import('puppeteer-core').Page} Page */

/** @param {Page} page */
async function openPublish(page) {
  await page.evaluate(() => {
    const button = Array.from(document.querySelectorAll('header.toolbar button')).find((b) => b.textContent.includes('推草稿'));
    if (!button) throw new Error('the toolbar has no 推草稿 button');
    button.click();
  });
  await page.waitForSelector('.modal.publish-dialog', { timeout: 5000 });
}

const text = (/** @type {Page} */ page, /** @type {string} */ selector) => page.$eval(selector, (el) => el.textContent);

/** @param {Page} page */
async function pressPublish(page) {
  await page.click('.publish-submit');
  await page.waitForSelector('.modal-foot .form-error', { timeout: 10000 });
  return text(page, '.modal-foot .form-error');
}

test('publish dialog: credentials first, settings stored, local checks in the footer', async () => {
  await mkdir(shots, { recursive: true });
  user = await makeUser();
  await seedWorkspace(user, { '发布.md': '# 发布测试\n\n正文一段，没有图片。\n' });

  let app = await openWorkspace();
  try {
    const { page } = app;
    // The upload cache keys need the page's digest facility.
    assert.equal(await page.evaluate(() => typeof crypto.subtle?.digest), 'function');
    await openPublish(page);
    assert.equal(await page.$eval('.modal', (el) => el.getAttribute('aria-label')), '推送到公众号草稿箱');
    assert.equal(await page.$eval('input[placeholder="必填，最多 32 字"]', (el) => el.value), '发布测试');
    assert.match(await text(page, '.account-line'), /还没填凭据，推不上去/);
    assert.equal(await pressPublish(page), '还没填公众号凭据 —— 去「设置」里填 AppID 与 AppSecret');

    // The author is stored on the account at once.
    await page.type('input[placeholder="可空，最多 16 字"]', '作者乙');
    const stored = await app.invoke('config_load');
    assert.equal(JSON.parse(stored.value.wechat).author, '作者乙');
    await page.screenshot({ path: path.join(shots, 'unconfigured.png') });

    await page.keyboard.press('Escape');
    await waitFor(() => page.evaluate(() => !document.querySelector('.publish-dialog')), { what: 'the dialog to close' });

    // Credentials for the next start, as the settings dialog would store them.
    const account = { appid: 'wx0123e2e', secret: SECRET, author: '作者乙', sourceUrl: '', openComment: true };
    assert.ok((await app.invoke('config_write', { key: 'wechat', value: JSON.stringify(account) })).ok);
  } finally {
    await app.stop();
  }

  app = await openWorkspace();
  try {
    const { page } = app;
    await openPublish(page);
    const line = await text(page, '.account-line');
    assert.match(line, /wx0123e2e/);
    assert.match(line, /凭据已配置/);
    assert.equal(await page.$eval('input[placeholder="可空，最多 16 字"]', (el) => el.value), '作者乙');
    // No image and no cover: the local check stops the publish before any request.
    assert.equal(await pressPublish(page), '发布前检查未通过：\n• 缺少封面：请选择一张封面图');
    const dialogText = await page.$eval(
      '.modal',
      (el) =>
        el.textContent + Array.from(el.querySelectorAll('input'), (i) => /** @type {HTMLInputElement} */ (i).value).join(' '),
    );
    assert.ok(!dialogText.includes(SECRET), 'the AppSecret is never shown');
    await page.screenshot({ path: path.join(shots, 'checks-failed.png') });
  } finally {
    await app.stop();
  }
});
