// The workspace watcher in the real application: a file that another process writes into the
// open workspace reaches the page as vault:change through the bridge; changes inside .git do not.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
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
