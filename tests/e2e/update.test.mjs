// Updates against the real application. The update endpoint is fixed by the manifest (https, on
// the release host), so no test lets the updater reach it: the page's updater calls are held back
// in the web channel's transport and the check is answered there. Covered: no silent check within
// six hours of `update.lastCheck`; a due silent check stores the time, its offer shows the pill,
// and the pill opens the update dialog.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';

/** @type {(() => Promise<void>)[]} */
const cleanups = [];
after(async () => {
  for (const c of cleanups) await c();
});

/** @param {Record<string, string>} settings */
async function userWithSettings(settings) {
  const user = await makeUser();
  cleanups.push(() => user.cleanup());
  const dir = await mkdtemp(path.join(tmpdir(), 'velk-vault-'));
  cleanups.push(() => rm(dir, { recursive: true, force: true }));
  await user.seedVault(dir);
  await mkdir(user.configDir, { recursive: true });
  await writeFile(path.join(user.configDir, 'settings.json'), JSON.stringify(settings, null, 2));
  return user;
}

// Should anything slip past the held-back calls, https requests fail at a closed local port.
const offline = { env: { https_proxy: 'http://127.0.0.1:9' }, silentUpdateCheck: true };

/** @param {import('./harness.mjs').User} user */
const readSettings = async (user) => JSON.parse(await readFile(path.join(user.configDir, 'settings.json'), 'utf8'));

// Holds back every updater call the page makes and answers `updater|check` with `offer`. The
// answer travels as the bridge's own `answered` signal, whose index is learnt from a first call.
/**
 * @param {import('puppeteer-core').Page} page
 * @param {unknown} offer
 */
async function holdUpdater(page, offer) {
  await page.evaluate(async (offer) => {
    const transport = window.qt.webChannelTransport;
    const send = transport.send.bind(transport);
    const deliver = transport.onmessage;
    /** @type {number | null} */
    let answered = null;
    window.__updaterCalls = [];
    transport.onmessage = (/** @type {{ data: any }} */ message) => {
      const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
      if (data.type === 1 && data.object === 'shell' && data.args?.length === 3 && typeof data.args[1] === 'boolean')
        answered = data.signal;
      deliver.call(transport, message);
    };
    transport.send = (/** @type {string} */ text) => {
      const data = JSON.parse(text);
      const name = data.type === 6 && data.object === 'shell' ? data.args?.[1] : null;
      if (typeof name !== 'string' || !name.startsWith('updater|')) return send(text);
      window.__updaterCalls.push(name);
      const result = name === 'updater|check' ? JSON.stringify(offer) : 'null';
      const reply = { type: 1, object: 'shell', signal: answered, args: [data.args[0], true, result] };
      setTimeout(() => transport.onmessage({ data: JSON.stringify(reply) }), 0);
    };
    await window.__SHELL__.invoke('app|version', {});
    if (answered === null) throw new Error('the answer signal was not seen');
  }, offer);
}

const updaterCalls = (/** @type {import('puppeteer-core').Page} */ page) => page.evaluate(() => window.__updaterCalls);

test('no silent check runs within six hours of the last one', async () => {
  const last = String(Date.now() - 60 * 60 * 1000);
  const user = await userWithSettings({ 'update.lastCheck': last });
  const app = await launch(user, offline);
  try {
    await holdUpdater(app.page, null);
    await sleep(6000);
    assert.deepEqual(await updaterCalls(app.page), []);
    assert.equal((await readSettings(user))['update.lastCheck'], last);
    assert.equal(await app.page.$('.update-pill'), null);
  } finally {
    await app.stop();
  }
});

test('a due silent check stores its time; the offer shows the pill, which opens the update dialog', async () => {
  const user = await userWithSettings({ 'update.lastCheck': String(Date.now() - 7 * 60 * 60 * 1000) });
  const started = Date.now();
  const app = await launch(user, offline);
  try {
    await holdUpdater(app.page, { id: 1, version: '9.9.9', date: '2026-09-21T08:00:00Z', body: '  修复若干问题  ' });
    const pill = await waitFor(() => app.page.$('.update-pill'), { what: 'the update pill', timeout: 15000 });
    assert.deepEqual(await updaterCalls(app.page), ['updater|check']);
    const stored = Number((await readSettings(user))['update.lastCheck']);
    assert.ok(stored >= started, `update.lastCheck ${stored} is the check's start`);

    await pill.click();
    await app.page.waitForSelector('.modal[aria-label="应用更新"]');
    const dialog = await app.page.$eval('.modal[aria-label="应用更新"]', (m) => ({
      heading: /** @type {HTMLElement} */ (m.querySelector('h2')).textContent,
      versions: /** @type {HTMLElement} */ (m.querySelector('.update-versions')).textContent,
      notes: /** @type {HTMLElement} */ (m.querySelector('.update-notes')).textContent,
      buttons: [...m.querySelectorAll('.modal-foot button')].map((b) => b.textContent),
    }));
    assert.deepEqual(dialog, {
      heading: '有新版本',
      versions: 'v0.1.3→v9.9.92026-09-21',
      notes: '修复若干问题',
      buttons: ['忽略这个版本', '稍后', '下载并安装'],
    });
    if (process.env.VELK_SCREENSHOTS)
      await app.page.screenshot({ path: path.join(process.env.VELK_SCREENSHOTS, 'update-dialog.png') });
    await app.page.keyboard.press('Escape');
    await waitFor(async () => !(await app.page.$('.modal[aria-label="应用更新"]')), { what: 'the dialog closing' });
  } finally {
    await app.stop();
  }
});
