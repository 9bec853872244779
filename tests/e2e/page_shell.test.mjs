// Boot, the folder gate and the workspace model against the real application.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readdir, readFile, writeFile, mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launch, makeUser, waitFor } from './harness.mjs';

/** @type {(() => Promise<void>)[]} */
const cleanups = [];
after(async () => {
  for (const c of cleanups) await c();
});

async function freshUser() {
  const user = await makeUser();
  cleanups.push(() => user.cleanup());
  return user;
}

async function emptyFolder() {
  const dir = await mkdtemp(path.join(tmpdir(), 'velk-vault-'));
  cleanups.push(() => rm(dir, { recursive: true, force: true }));
  return dir;
}

/**
 * Waits until the window's grain layer shows over the settled screen: the noise tile at the stylesheet's opacity.
 * @param {import('puppeteer-core').Page} page
 */
async function grainShown(page) {
  const grain = await waitFor(
    () =>
      page.evaluate(() => {
        const s = getComputedStyle(document.body, '::after');
        if (s.display === 'none') return null;
        const root = getComputedStyle(document.documentElement).getPropertyValue('--grain').trim();
        return { turbulence: s.backgroundImage.includes('feTurbulence'), opacity: Number(s.opacity), root: Number(root) };
      }),
    { what: 'the grain' },
  );
  assert.equal(grain.turbulence, true);
  assert.equal(grain.opacity, grain.root);
}

test('without a remembered workspace the folder gate asks for one, in the stored appearance', async () => {
  const user = await freshUser();
  await mkdir(user.configDir, { recursive: true });
  await writeFile(path.join(user.configDir, 'settings.json'), '{\n  "ui.appearance": "dark"\n}');
  const app = await launch(user, { width: 1440, height: 900 });
  try {
    const heading = await waitFor(() => app.page.$eval('.vault-gate-card h1, .vault-gate-card h2', (h) => h.textContent));
    assert.equal(heading, '选一个工作区');
    const root = await app.page.evaluate(() => ({
      appearance: document.documentElement.dataset.appearance,
      isApp: document.documentElement.classList.contains('is-app'),
      os: document.documentElement.dataset.os,
    }));
    assert.deepEqual(root, { appearance: 'dark', isApp: true, os: 'linux' });
    await grainShown(app.page);
    if (process.env.VELK_SCREENSHOTS)
      await app.page.screenshot({ path: path.join(process.env.VELK_SCREENSHOTS, 'gate-dark.png') });
  } finally {
    await app.stop();
  }
});

test('a remembered empty workspace opens with the sample draft written to disk', async () => {
  const user = await freshUser();
  const dir = await emptyFolder();
  await user.seedVault(dir);
  const app = await launch(user);
  try {
    await waitFor(() => app.page.$('.vault-gate, .vault-boot').then((el) => !el), { what: 'the workspace screen' });
    const files = await waitFor(
      async () => {
        const names = (await readdir(dir)).filter((n) => n.endsWith('.md'));
        return names.length ? names : null;
      },
      { what: 'the sample draft on disk' },
    );
    assert.equal(files.length, 1);
    const text = await readFile(path.join(dir, files[0]), 'utf8');
    assert.match(text, /^# /m);
    // The workspace is remembered, and its preferences are written as the model settles.
    assert.equal(await readFile(path.join(user.configDir, 'vault.txt'), 'utf8'), dir);
    assert.equal(await app.page.evaluate(() => document.documentElement.dataset.appearance), 'light');
    await grainShown(app.page);
  } finally {
    await app.stop();
  }
});

test('a remembered workspace that no longer exists shows the gate with the error', async () => {
  const user = await freshUser();
  await user.seedVault(path.join(tmpdir(), 'velk-no-such-folder-' + Date.now()));
  const app = await launch(user);
  try {
    const shown = await waitFor(() => app.page.$eval('.vault-gate', (g) => g.textContent).catch(() => null));
    assert.match(shown, /选一个工作区/);
  } finally {
    await app.stop();
  }
});

/** Resolves after the page's next two frames and a quiet spell: what they drew has been rastered. */
const settled = (/** @type {import('puppeteer-core').Page} */ page) =>
  page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 300)))));

/**
 * How many tiles the compositor rasters while `action` runs in the page and the page settles after it.
 * @param {import('./harness.mjs').App} app
 * @param {() => unknown} action
 */
async function tilesRasteredBy(app, action) {
  const cdp = await app.browser.target().createCDPSession();
  /** @type {{ name: string }[]} */
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  // With the disabled-by-default category alone, the page's frames stop while it is traced.
  const categories = ['devtools.timeline', 'disabled-by-default-devtools.timeline'];
  await cdp.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: { includedCategories: categories } });
  await app.page.evaluate(action);
  await settled(app.page);
  await cdp.send('Tracing.end');
  await complete;
  await cdp.detach();
  return events.filter((e) => e.name === 'RasterTask').length;
}

test('marking the platform as boot does repaints nothing outside a mac, where the text still takes the mac smoothing', async () => {
  const user = await freshUser();
  const app = await launch(user, { width: 1440, height: 900 });
  try {
    await waitFor(() => app.page.$('.vault-gate-card'), { what: 'the folder gate' });
    await grainShown(app.page);
    await settled(app.page);
    // The page is painted before its script runs: boot's attribute comes to a painted window.
    const tiles = await tilesRasteredBy(
      app,
      () =>
        new Promise((resolve) => {
          const root = document.documentElement;
          root.removeAttribute('data-os');
          requestAnimationFrame(() => requestAnimationFrame(() => resolve(root.setAttribute('data-os', 'linux'))));
        }),
    );
    assert.equal(tiles, 0);
    const smoothing = (/** @type {string} */ os) =>
      app.page.evaluate((value) => {
        document.documentElement.setAttribute('data-os', value);
        const heading = /** @type {HTMLElement} */ (document.querySelector('.vault-gate-card h1, .vault-gate-card h2'));
        return [document.body, heading].map((el) => getComputedStyle(el).getPropertyValue('-webkit-font-smoothing'));
      }, os);
    assert.deepEqual(await smoothing('mac'), ['antialiased', 'antialiased']);
    assert.deepEqual(await smoothing('linux'), ['auto', 'auto']);
  } finally {
    await app.stop();
  }
});
