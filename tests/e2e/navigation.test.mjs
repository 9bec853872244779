// The window never leaves the application page: links in a draft's HTML, script navigations and
// forms stay put; a reload loads the page again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';

/** @type {import('./harness.mjs').User} */
let user;
/** @type {import('./harness.mjs').App} */
let app;
/** @type {string} */
let home;

before(async () => {
  user = await makeUser();
  app = await launch(user);
  home = app.page.url();
});

after(async () => {
  await app?.stop();
  await user?.cleanup();
});

async function stillHome() {
  // Long enough for a navigation to have started and failed.
  await sleep(800);
  assert.equal(app.page.url(), home);
  assert.equal(await app.page.evaluate(() => !!window.__SHELL__ && document.getElementById('nav-probe') !== null), true);
}

const links = [
  ['a relative link', '<a id="go" href="notes/next.md">next</a>'],
  ['an SVG link', '<svg width="40" height="40"><a href="notes/next.md"><rect id="go" width="40" height="40"/></a></svg>'],
  [
    'an image-map area',
    '<img usemap="#m" width="40" height="40" src="data:image/gif;base64,R0lGODlhAQABAAAAACw="><map name="m"><area id="go" shape="rect" coords="0,0,40,40" href="notes/next.md"></map>',
  ],
];

for (const [label, html] of links) {
  test(`a click on ${label} leaves the window where it is`, async () => {
    await app.page.evaluate((html) => {
      document.getElementById('nav-probe')?.remove();
      const box = document.createElement('div');
      box.id = 'nav-probe';
      box.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999;background:#fff';
      box.innerHTML = html;
      document.body.appendChild(box);
    }, html);
    const target = label === 'an image-map area' ? '#nav-probe img' : '#go';
    await app.page.click(target);
    await stillHome();
  });
}

test('a navigation the page does not stop is refused by the window', async () => {
  await app.page.evaluate(() => {
    setTimeout(() => location.assign('app://localhost/notes/next.md'), 0);
  });
  await stillHome();
  await app.page.evaluate(() => {
    const form = document.createElement('form');
    form.action = 'notes/next.md';
    /** @type {HTMLElement} */ (document.getElementById('nav-probe')).appendChild(form);
    setTimeout(() => form.submit(), 0);
  });
  await stillHome();
});

test('a reload loads the application page again', async () => {
  await app.page.reload();
  await waitFor(() => app.page.evaluate(() => !!window.__SHELL__), { what: 'the reloaded bridge' });
  assert.equal(app.page.url(), home);
});
