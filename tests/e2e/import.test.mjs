// The import dialog in the real window. Every address it accepts is fetched from an outside host
// (the reader service or WeChat), so nothing is submitted here: the test covers opening it from
// the tree, the clipboard's address, the address rules, the stored images choice and closing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launch, makeUser, waitFor } from './harness.mjs';

/** @type {import('./harness.mjs').User} */
let user;
/** @type {string} */
let dir;
/** @type {import('./harness.mjs').App} */
let app;

before(async () => {
  user = await makeUser();
  dir = await mkdtemp(path.join(tmpdir(), 'velk-import-'));
  await writeFile(path.join(dir, 'a.md'), '# 甲\n');
  await mkdir(path.join(dir, 'notes'));
  await writeFile(path.join(dir, 'notes', 'n.md'), '# 笔记\n');
  await user.seedVault(dir);
  app = await launch(user, { width: 1280, height: 860 });
  await waitFor(() => app.page.$('.file-tree [role="treeitem"]'), { what: 'the file tree', timeout: 30000 });
});

after(async () => {
  await app?.stop();
  await user?.cleanup();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const DIALOG = '.modal[aria-label="从链接导入"]';
const field = `${DIALOG} input[type="text"]`;
const primary = `${DIALOG} .modal-foot .btn.primary`;

/**
 * Puts text on the X clipboard of the application's display; xclip serves it until the display ends.
 * @param {string} text
 */
async function setClipboard(text) {
  const xclip = spawn('xclip', ['-selection', 'clipboard', '-i'], { env: { ...process.env, DISPLAY: app.display } });
  xclip.stdin.end(text);
  await new Promise((resolve) => xclip.on('exit', resolve));
}

const dialogState = () =>
  app.page.evaluate(
    (sel) => {
      const input = /** @type {HTMLInputElement | null} */ (document.querySelector(sel.field));
      return {
        value: input?.value,
        focused: document.activeElement === input,
        selected: input
          ? input.value.slice(/** @type {number} */ (input.selectionStart), /** @type {number} */ (input.selectionEnd))
          : '',
        disabled: /** @type {HTMLButtonElement | null} */ (document.querySelector(sel.primary))?.disabled,
        note: document.querySelector(`${sel.dialog} .form-note`)?.textContent,
      };
    },
    { field, primary, dialog: DIALOG },
  );

/** @param {string} text */
async function typeAddress(text) {
  await app.page.click(field, { clickCount: 3 });
  await app.page.keyboard.press('Backspace');
  if (text) await app.page.type(field, text);
}

test('the tree opens the dialog with the clipboard address, for the root or the folder it was asked on', async () => {
  await setClipboard('  example.com/post/1  ');
  await app.page.click('.file-tree button[aria-label="从链接导入"]');
  await waitFor(async () => (await dialogState()).value === 'example.com/post/1', { what: 'the clipboard address in the field' });
  const opened = await dialogState();
  assert.equal(opened.focused, true);
  assert.equal(opened.selected, 'example.com/post/1');
  assert.equal(opened.disabled, false);
  assert.ok(opened.note !== undefined, 'the dialog shows no note');
  assert.match(opened.note, /存成工作区根目录下的一篇新草稿/);
  await app.page.screenshot({ path: path.join(tmpdir(), 'velk-import-dialog.png') });

  await app.page.keyboard.press('Escape');
  await waitFor(async () => !(await app.page.$(DIALOG)), { what: 'the dialog closed' });

  await app.page.click('.file-tree [role="treeitem"][data-path="notes"]', { button: 'right' });
  const item = await waitFor(
    () =>
      app.page
        .evaluateHandle(() =>
          Array.from(document.querySelectorAll('[role="menuitem"]')).find((el) => el.textContent.includes('从链接导入')),
        )
        .then((h) => /** @type {import('puppeteer-core').ElementHandle<HTMLElement> | null} */ (h.asElement())),
    { what: 'the menu entry' },
  );
  await item.click();
  await waitFor(() => app.page.$(DIALOG), { what: 'the dialog from the menu' });
  assert.equal(await app.page.$eval(`${DIALOG} .form-note code`, (el) => el.textContent), 'notes/');
});

test('only web addresses with a dotted host enable the import; the images choice is stored', async () => {
  for (const [text, accepted] of /** @type {[string, boolean][]} */ ([
    ['localhost:3000', false],
    ['http://intranet/page', false],
    ['ftp://example.com/a', false],
    ['', false],
    ['example.com/a', true],
  ])) {
    await typeAddress(text);
    assert.equal((await dialogState()).disabled, !accepted, text);
  }
  await typeAddress('localhost:3000');
  await app.page.keyboard.press('Enter');
  assert.equal(await app.page.$eval(`${DIALOG} .modal-foot`, (el) => el.textContent.includes('导入中…')), false);

  const box = `${DIALOG} input[type="checkbox"]`;
  assert.equal(await app.page.$eval(box, (el) => el.checked), true);
  await app.page.click(box);
  await waitFor(async () => (await app.invoke('config_load')).value['reader-with-images'] === 'off', {
    what: 'reader-with-images stored as off',
  });

  await app.page.click(`${DIALOG} .modal-foot .btn:not(.primary)`);
  await waitFor(async () => !(await app.page.$(DIALOG)), { what: 'the dialog closed by 取消' });
});
