// The file tree in the real window: creating, renaming, moving and deleting drafts through it
// lands on disk, bad input reaches the status line unchanged, and files written by another
// program show up in the tree.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { access, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { xFocus as xFocusOf, xKeys as xKeysOf } from './x11-keys.mjs';

/** @type {import('./harness.mjs').User} */
let user;
/** @type {string} */
let dir;
/** @type {import('./harness.mjs').App} */
let app;

before(async () => {
  user = await makeUser();
  dir = await mkdtemp(path.join(tmpdir(), 'velk-tree-'));
  await writeFile(path.join(dir, 'a.md'), '# 甲\n\n正文。\n');
  await mkdir(path.join(dir, 'notes'));
  await writeFile(path.join(dir, 'notes', 'n.md'), '# 笔记\n');
  await user.seedVault(dir);
  app = await launch(user, { width: 1440, height: 900 });
  await waitFor(() => app.page.$('.file-tree [role="tree"] [role="treeitem"]'), { what: 'the file tree', timeout: 30000 });
  // Every text the status line shows, in order.
  await app.page.evaluate(() => {
    window.__statusTexts = [];
    const seen = () => {
      const text = document.querySelector('.status.show')?.textContent ?? '';
      const list = window.__statusTexts;
      if (text && list[list.length - 1] !== text) list.push(text);
    };
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
});

after(async () => {
  await app?.stop();
  await user?.cleanup();
  if (dir) await rm(dir, { recursive: true, force: true });
});

const exists = (/** @type {string} */ rel) =>
  access(path.join(dir, rel)).then(
    () => true,
    () => false,
  );
const waitOnDisk = (/** @type {string} */ rel, present = true) =>
  waitFor(async () => (await exists(rel)) === present, { what: `${rel} ${present ? 'on' : 'gone from'} disk` });
const rowSelector = (/** @type {string} */ p) => `.file-tree [role="treeitem"][data-path="${p.replace(/"/g, '\\"')}"]`;
const waitRow = (/** @type {string} */ p, present = true) =>
  waitFor(async () => !!(await app.page.$(rowSelector(p))) === present, { what: `the row ${p}` });
const statusTexts = () => app.page.evaluate(() => window.__statusTexts);

// The native message box lies outside the page: it is found and answered through the X server,
// with the X and XTEST libraries the application itself links.
/** The X window that holds the keyboard focus. */
const xFocus = () => xFocusOf(app);
const xKeys = (/** @type {string[]} */ ...keys) => xKeysOf(app, ...keys);
/**
 * Clicks the row's delete action; resolves to the message box's window once it holds the focus.
 * @param {string} p
 * @param {string} label
 */
async function askDelete(p, label) {
  const before = xFocus();
  await rowAction(p, label);
  return waitFor(
    () => {
      const now = xFocus();
      return now !== before ? now : null;
    },
    { what: 'the native question' },
  );
}

/**
 * Hovers the row (its action buttons show only then) and clicks the action with that label.
 * @param {string} p
 * @param {string} label
 */
async function rowAction(p, label) {
  await app.page.hover(`${rowSelector(p)} .tree-main`);
  await app.page.click(`${rowSelector(p)} [aria-label="${label}"]`);
}

/**
 * @param {string} p
 * @param {string} label
 * @param {string} text
 */
async function renameTo(p, label, text) {
  await rowAction(p, label);
  const input = await waitFor(() => app.page.$('.tree-rename-input'), { what: 'the rename input' });
  // The start text is all selected, so typing replaces it.
  await input.type(text);
  await app.page.keyboard.press('Enter');
}

/**
 * Drags one row onto another with the page's own drag events and a real DataTransfer: the
 * synthetic pointer of the DevTools protocol cannot start the window system's drag and drop.
 * @param {string} from
 * @param {string} onto
 */
async function dragRow(from, onto) {
  await app.page.evaluate(
    (fromSel, ontoSel) => {
      const source = /** @type {HTMLElement} */ (document.querySelector(fromSel));
      const target = /** @type {HTMLElement} */ (document.querySelector(ontoSel));
      const dataTransfer = new DataTransfer();
      const fire = (/** @type {HTMLElement} */ el, /** @type {string} */ type) =>
        el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer }));
      fire(source, 'dragstart');
      fire(target, 'dragenter');
      fire(target, 'dragover');
      fire(target, 'drop');
      fire(source, 'dragend');
    },
    rowSelector(from),
    rowSelector(onto),
  );
}

test('a draft created, renamed, moved into a folder and deleted through the tree changes the disk', async () => {
  const page = app.page;

  // New draft: numbered after the two drafts there are, opened at once.
  await page.click('.file-tree [aria-label="新建草稿"]');
  await waitOnDisk('草稿 3.md');
  await waitRow('草稿 3.md');
  await waitFor(() => page.$eval(rowSelector('草稿 3.md'), (r) => r.getAttribute('aria-selected') === 'true'), {
    what: 'the new draft selected',
  });
  await waitFor(async () => (await statusTexts()).includes('已新建「草稿 3」'), { what: 'the creation message' });

  // Rename in place: the input offers the name without ".md"; the extension stays on disk.
  await rowAction('草稿 3.md', '重命名 草稿 3.md');
  assert.equal(await page.$eval('.tree-rename-input', (i) => /** @type {HTMLInputElement} */ (i).value), '草稿 3');
  await page.keyboard.type('周末随笔');
  await page.keyboard.press('Enter');
  await waitOnDisk('周末随笔.md');
  await waitOnDisk('草稿 3.md', false);
  await waitRow('周末随笔.md');

  // A rename onto a taken name shows the native text and changes nothing.
  await renameTo('周末随笔.md', '重命名 周末随笔.md', 'a');
  await waitFor(async () => (await statusTexts()).includes('这个位置已经有「a.md」了'), { what: 'the clash message' });
  assert.equal(await exists('周末随笔.md'), true);
  assert.equal(await readFile(path.join(dir, 'a.md'), 'utf8'), '# 甲\n\n正文。\n');

  // Drag onto a folder: the file moves into it, and the tree opens the folder of the open draft.
  await dragRow('周末随笔.md', 'notes');
  await waitOnDisk('notes/周末随笔.md');
  await waitOnDisk('周末随笔.md', false);
  await waitRow('notes/周末随笔.md');

  // Delete: the question is the real native box. It is answered with the X server's own
  // keyboard (XTEST) once it holds the focus: first Escape (cancel), then Tab and Space on "删除".
  const box = await askDelete('notes/周末随笔.md', '删除 周末随笔.md');
  xKeys('Escape');
  await waitFor(() => xFocus() !== box, { what: 'the box closed' });
  await sleep(300);
  assert.equal(await exists('notes/周末随笔.md'), true, 'cancelling deletes nothing');
  await askDelete('notes/周末随笔.md', '删除 周末随笔.md');
  xKeys('Tab', 'space');
  await waitOnDisk('notes/周末随笔.md', false);
  await waitRow('notes/周末随笔.md', false);
  await waitFor(async () => (await statusTexts()).includes('已删除「周末随笔.md」'), { what: 'the deletion message' });
  // The open draft was deleted: another one of the list is selected now.
  await waitFor(() => page.$(`.file-tree [role="treeitem"][aria-selected="true"]`), { what: 'another draft selected' });
  assert.equal(await exists('a.md'), true);
  assert.equal(await exists('notes/n.md'), true);
});

test('a file written by another program appears in the tree', async () => {
  await writeFile(path.join(dir, '外来稿.md'), '# 外来\n\n别的程序写的。\n');
  await waitRow('外来稿.md');
  const meta = await app.page.$eval(`${rowSelector('外来稿.md')} .tree-meta`, (m) => m.textContent);
  assert.equal(meta, '10 字');
  await mkdir(path.join(dir, 'imports'));
  await writeFile(path.join(dir, 'imports', 'x.md'), 'x');
  await waitRow('imports');
  assert.equal(await app.page.$eval(rowSelector('imports'), (r) => r.getAttribute('aria-expanded')), 'false');
  if (process.env.VELK_SCREENSHOTS) await app.page.screenshot({ path: path.join(process.env.VELK_SCREENSHOTS, 'filetree.png') });
});
