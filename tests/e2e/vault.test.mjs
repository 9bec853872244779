// The workspace watcher in the real application: a file that another process writes into the
// open workspace reaches the page as vault:change through the bridge; changes inside .git do not;
// a file moved over the open draft with the draft's own time is read into the editor; a FIFO
// named like a draft keeps no command waiting, and a change of mode alone raises no conflict.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readFile, utimes, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';

const run = promisify(execFile);

/** @type {import('./harness.mjs').User} */
let user;
/** @type {string} */
let vault;
before(async () => {
  user = await makeUser();
  vault = path.join(user.root, 'vault');
  await mkdir(path.join(vault, '.git'), { recursive: true });
  await writeFile(path.join(vault, '已有.md'), '# 已有\n');
  await user.seedVault(vault);
});
after(async () => {
  await user.cleanup();
});

/**
 * Writes a file from a separate process, as another editor or the agent would.
 * @param {string} file
 * @param {string} text
 */
async function writeElsewhere(file, text) {
  await run('/bin/sh', ['-c', 'printf "%s" "$2" > "$1"', 'sh', file, text]);
}

test('a file written by another process reaches the page as vault:change', async () => {
  const app = await launch(user);
  try {
    const { page } = app;
    await page.evaluate(async () => {
      window.__vaultChanges = [];
      await window.__SHELL__.listen('vault:change', (/** @type {string[]} */ paths) => window.__vaultChanges.push(paths));
    });
    // The page watches its workspace once it is open; asking again replaces that watcher.
    const watched = await app.invoke('vault_watch', { dir: vault });
    assert.deepEqual(watched, { ok: true, value: null });
    /** @returns {Promise<string[][]>} */
    const changes = () => page.evaluate(() => window.__vaultChanges);

    await writeElsewhere(path.join(vault, '.git', 'index'), 'x');
    await mkdir(path.join(vault, '外面'), { recursive: true });
    await writeElsewhere(path.join(vault, '外面', '新稿.md'), '# 从外面来\n');
    await waitFor(async () => (await changes()).some((p) => p.includes('外面/新稿.md')), {
      what: 'vault:change naming 外面/新稿.md',
      timeout: 10000,
    });
    await sleep(300);

    const all = await changes();
    for (const paths of all) {
      assert.ok(Array.isArray(paths) && paths.length > 0, JSON.stringify(paths));
      for (const p of paths) assert.ok(!p.split('/').includes('.git'), `reported ${p}`);
    }
    // The page can read what was reported.
    const draft = await app.invoke('draft_read', { dir: vault, id: '外面/新稿.md' });
    assert.equal(draft.ok, true);
    assert.equal(draft.value.content, '# 从外面来\n');
  } finally {
    await app.stop();
  }
});

test('another file moved over the open draft with the same time is read into the editor, and typing keeps it', async () => {
  const other = await makeUser();
  try {
    const dir = path.join(other.root, 'vault');
    const open = path.join(dir, 'b.md');
    const theirs = '# 甲\n\n另一个程序的稿子\n';
    await mkdir(path.join(dir, 'x'), { recursive: true });
    await writeFile(open, '# 乙\n\n打开着的稿子\n');
    await writeFile(path.join(dir, 'x', 'a.md'), theirs);
    // b.md is the newer one, so it is the draft the editor opens.
    const now = Date.now() / 1000;
    await utimes(path.join(dir, 'x', 'a.md'), now - 60, now - 60);
    await utimes(open, now - 30, now - 30);
    await other.seedVault(dir);
    const app = await launch(other, { width: 1440, height: 900 });
    try {
      const { page } = app;
      const text = () => page.evaluate(() => window.velkEditor.view().state.doc.toString());
      await waitFor(async () => (await text()) === '# 乙\n\n打开着的稿子\n', { what: 'b.md in the editor' });
      // As a sync tool does it: the other file takes b.md's time, then its name.
      await run('/bin/sh', ['-c', 'touch -r "$2" "$1" && mv "$1" "$2"', 'sh', path.join(dir, 'x', 'a.md'), open]);
      await waitFor(async () => (await text()) === theirs, { what: "the moved file's text in the editor", timeout: 10000 });

      await page.click('.cm-content');
      await page.keyboard.down('Control');
      await page.keyboard.press('End');
      await page.keyboard.up('Control');
      await page.keyboard.type('！');
      await waitFor(async () => (await readFile(open, 'utf8')) === `${theirs}！`, {
        what: 'the typed text saved after the moved file’s text',
        timeout: 5000,
      });
    } finally {
      await app.stop();
    }
  } finally {
    await other.cleanup();
  }
});

test('a FIFO named like a draft keeps nothing waiting, and a chmod while typing raises no conflict', async () => {
  const other = await makeUser();
  try {
    const dir = path.join(other.root, 'vault');
    const open = path.join(dir, 'a.md');
    await mkdir(dir, { recursive: true });
    await writeFile(open, '# 甲\n');
    await run('mkfifo', [path.join(dir, 'pipe.md')]);
    await other.seedVault(dir);
    const app = await launch(other, { width: 1440, height: 900 });
    try {
      const { page } = app;
      const text = () => page.evaluate(() => window.velkEditor.view().state.doc.toString());
      await waitFor(async () => (await text()) === '# 甲\n', { what: 'the workspace loaded, a.md in the editor' });
      const read = await app.invoke('draft_read', { dir, id: 'pipe.md' });
      assert.equal(read.ok, false);
      assert.match(String(read.error), /不是普通文件/);

      await page.click('.cm-content');
      await page.keyboard.down('Control');
      await page.keyboard.press('End');
      await page.keyboard.up('Control');
      await page.keyboard.type('！');
      // Metadata alone, as a sync tool or a backup moves it, while the typing is unsaved.
      await run('chmod', ['600', open]);
      await waitFor(async () => (await readFile(open, 'utf8')) === '# 甲\n！', {
        what: 'the typed text saved behind the FIFO read',
        timeout: 5000,
      });
      await run('chmod', ['644', open]);
      await page.keyboard.type('乙');
      await waitFor(async () => (await readFile(open, 'utf8')) === '# 甲\n！乙', { what: 'the next save', timeout: 5000 });
      // The change of mode is read, and found to be the text held: no bar.
      await sleep(500);
      assert.equal(await page.evaluate(() => !!document.querySelector('.conflict-bar')), false);
    } finally {
      await app.stop();
    }
  } finally {
    await other.cleanup();
  }
});
