// Custom themes in the real window: a theme file saved into the configuration directory's themes
// folder while the app runs appears in the typesetting popover, and choosing it restyles the preview.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, repoRoot, waitFor } from './harness.mjs';

const shots = path.join(repoRoot, 'tests/e2e/.tmp/themes');
/** @type {import('./harness.mjs').User[]} */
const users = [];
after(async () => {
  for (const user of users) await user.cleanup();
});

/** The names of the cards in the popover, by group sub-heading. */
const CARDS = `(() => {
  const out = {};
  let group = '';
  const radios = document.querySelector('.typeset-pop [role="radiogroup"]');
  for (const el of radios ? radios.children : []) {
    if (el.classList.contains('typeset-sub')) group = el.textContent;
    else out[group] = [...el.querySelectorAll('.theme-card-name')].map((n) => n.textContent);
  }
  return out;
})()`;
/** @typedef {Record<string, string[]>} Cards */

/** Colour of the preview's first top-level paragraph (nested ones inherit), as the page computes it. */
const PARAGRAPH_COLOR = `getComputedStyle(
  [...document.querySelectorAll('.check-body p')].find((p) => !p.getAttribute('style').includes('color:inherit')),
).color`;

test('a theme file saved while the app runs appears in the popover; choosing it restyles the preview', async () => {
  const user = await makeUser();
  users.push(user);
  const vault = path.join(user.root, 'vault');
  await mkdir(vault, { recursive: true });
  await mkdir(shots, { recursive: true });
  await user.seedVault(vault);
  const app = await launch(user, { width: 1440, height: 900 });
  const { page } = app;
  try {
    await waitFor(() => page.evaluate(() => !!document.querySelector('.check-body p')), { what: 'the rendered preview' });
    // The sample article's paragraphs are classic's #2b2b2b.
    assert.equal(await page.evaluate(PARAGRAPH_COLOR), 'rgb(43, 43, 43)');

    await page.click('.menu-wrap > .btn');
    await waitFor(() => page.evaluate(() => !!document.querySelector('.typeset-pop')), { what: 'the popover' });
    const before = /** @type {Cards} */ (await page.evaluate(CARDS));
    assert.deepEqual(Object.keys(before), ['浅色', '深色']);

    await writeFile(
      path.join(user.configDir, 'themes', 'celadon.json'),
      JSON.stringify({ id: 'celadon', name: '青瓷', base: 'minimal', body: { color: '#1f6b5a' }, accent: '#4f8a7b' }),
    );
    const cards = await waitFor(
      async () => {
        const c = /** @type {Cards} */ (await page.evaluate(CARDS));
        return c['我的'] ? c : null;
      },
      { what: 'the custom theme card', timeout: 10000 },
    );
    assert.deepEqual(cards['我的'], ['青瓷']);

    // A built-in first, then the custom card: the preview follows each choice.
    await page.evaluate(() =>
      /** @type {HTMLElement} */ (
        [...document.querySelectorAll('.theme-card')].find((c) => c.textContent.includes('暗夜终端'))
      ).click(),
    );
    await waitFor(async () => (await page.evaluate(PARAGRAPH_COLOR)) === 'rgb(201, 212, 195)', { what: 'the dark theme' });
    await page.evaluate(() =>
      /** @type {HTMLElement} */ (
        [...document.querySelectorAll('.theme-card')].find((c) => c.textContent.includes('青瓷'))
      ).click(),
    );
    await waitFor(async () => (await page.evaluate(PARAGRAPH_COLOR)) === 'rgb(31, 107, 90)', {
      what: 'the custom theme in the preview',
    });
    const active = await page.evaluate(
      () => /** @type {HTMLElement} */ (document.querySelector('.theme-card.active .theme-card-name')).textContent,
    );
    assert.equal(active, '青瓷');
    await page.screenshot({ path: path.join(shots, 'popover-custom.png') });
  } finally {
    await app.stop();
  }
});
