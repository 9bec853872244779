// The toolbar's Markdown guide, draft box and settings dialogs in the real window: what they show, how they
// close, that credentials typed in the settings reach settings.json only in protected form, and
// screenshots of both.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, repoRoot, sleep, waitFor } from './harness.mjs';

const shots = path.join(repoRoot, 'tests/e2e/.tmp/dialogs');
/** @type {import('./harness.mjs').User} */
let user;
before(async () => {
  await mkdir(shots, { recursive: true });
  user = await makeUser();
});
after(async () => {
  await user.cleanup();
});

/** @typedef {import('puppeteer-core').Page} Page */

const texts = (/** @type {Page} */ page, /** @type {string} */ sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));

/**
 * @param {Page} page
 * @param {string} text
 */
async function clickButton(page, text) {
  const ok = await page.evaluate((t) => {
    const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === t);
    if (b) b.click();
    return !!b;
  }, text);
  assert.ok(ok, `button ${text}`);
}

test('the guide, the draft box and the settings dialog open from the toolbar; typed credentials are stored protected', async () => {
  const vault = path.join(user.root, 'vault');
  await mkdir(vault, { recursive: true });
  await user.seedVault(vault);
  const app = await launch(user, { width: 1440, height: 900 });
  const { page } = app;
  try {
    await waitFor(() => page.$('.toolbar'), { what: 'the toolbar' });

    // The guide: seven examples in two columns, Escape leaves it open, the backdrop closes it.
    await page.click('button[title="Markdown 语法说明"]');
    await page.waitForSelector('.modal.markdown-guide');
    assert.deepEqual(await texts(page, '.markdown-example h3'), ['标题', '强调', '链接与图片', '列表', '引用', '代码', '表格']);
    const columns = await page.$$eval(
      '.markdown-example',
      (els) => [...new Set(els.map((e) => Math.round(e.getBoundingClientRect().left)))].length,
    );
    assert.equal(columns, 2);
    await sleep(400);
    await page.screenshot({ path: path.join(shots, 'guide.png') });
    await page.keyboard.press('Escape');
    await sleep(100);
    assert.ok(await page.$('.modal.markdown-guide'), 'Escape leaves the guide open');
    await page.mouse.click(8, 450);
    await waitFor(async () => !(await page.$('.modal.markdown-guide')), { what: 'the guide closing' });

    // The draft box without credentials invites to fill them in and hands over to the settings.
    await page.click('button[aria-label="草稿箱"]');
    await page.waitForSelector('.modal.wide[aria-label="草稿箱"]');
    assert.equal(await page.$eval('.draft-unconfigured .form-note', (e) => e.textContent), '还没填公众号凭据，读不到草稿箱。');
    assert.equal(await page.$eval('.draft-page', (e) => e.textContent), '1 / 1');
    await sleep(400);
    await page.screenshot({ path: path.join(shots, 'draftbox.png') });
    await clickButton(page, '去填凭据');

    // The settings dialog: four sections, the test disabled until both credentials are filled.
    await page.waitForSelector('.modal[aria-label="设置"]');
    assert.equal(await page.$('.modal[aria-label="草稿箱"]'), null);
    assert.deepEqual(await texts(page, '.modal .form-section-label'), ['公众号凭据', 'IP 白名单', '网页导入', '关于']);
    const testDisabled = () =>
      page.evaluate(
        () =>
          /** @type {HTMLButtonElement} */ (
            [.../** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll('.modal-foot button'))].find(
              (b) => b.textContent === '测试连接',
            )
          ).disabled,
      );
    assert.equal(await testDisabled(), true);
    await page.type('input[placeholder="wx…"]', 'wx00e2e0000000000');
    await page.type('input[placeholder="••••••••"]', 'e2e-secret-not-in-clear');
    await page.type('input[placeholder^="可空"]', 'jina_e2e_key');
    assert.equal(await testDisabled(), false);
    assert.equal(await page.$eval('.app-version', (e) => e.textContent), 'TovoEditor v0.1.3');
    await sleep(400);
    await page.screenshot({ path: path.join(shots, 'settings.png') });
    await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('.modal-body')).scrollTo(0, 1e6));
    await page.click('.changelog summary');
    await sleep(200);
    await page.screenshot({ path: path.join(shots, 'settings-about.png') });

    await clickButton(page, '完成');
    await waitFor(async () => !(await page.$('.modal[aria-label="设置"]')), { what: 'the settings closing' });
    const file = path.join(user.configDir, 'settings.json');
    const disk = await waitFor(
      async () => {
        const t = await readFile(file, 'utf8');
        return t.includes('"reader-key"') && t.includes('"wechat"') ? t : null;
      },
      { what: 'the credentials on disk' },
    );
    assert.ok(!disk.includes('e2e-secret-not-in-clear'), 'the AppSecret is not stored in clear');
    assert.ok(!disk.includes('jina_e2e_key'), 'the reader key is not stored in clear');
    // The page reads them back as typed.
    const loaded = (await app.invoke('config_load')).value;
    assert.equal(JSON.parse(loaded.wechat).secret, 'e2e-secret-not-in-clear');
    assert.equal(loaded['reader-key'], 'jina_e2e_key');
  } finally {
    await app.stop();
  }
});
