// The application window: its page, the bridge, the settings store through it, and refusals.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser } from './harness.mjs';

let user;
before(async () => {
  user = await makeUser();
});
after(async () => {
  await user.cleanup();
});

test('opens with the page title and the bridge; settings persist across a restart', async () => {
  let app = await launch(user);
  try {
    assert.equal(await app.page.title(), 'TovoEditor · Markdown 转公众号排版');
    assert.equal(await app.page.evaluate(() => typeof window.__SHELL__.invoke), 'function');

    const w = await app.invoke('config_write', { key: 'ui.appearance', value: 'dark' });
    assert.deepEqual(w, { ok: true, value: null });
    const disk = await readFile(path.join(user.configDir, 'settings.json'), 'utf8');
    assert.match(disk, /^\{\n  "ui.appearance": "dark",\n  "update.lastCheck": "\d+"\n\}$/);
  } finally {
    await app.stop();
  }
  app = await launch(user);
  try {
    const loaded = await app.invoke('config_load');
    assert.equal(loaded.value['ui.appearance'], 'dark');
  } finally {
    await app.stop();
  }
});

test('refuses unknown commands, bad arguments and operations outside the capability list', async () => {
  const app = await launch(user);
  try {
    assert.deepEqual(await app.invoke('Config_load'), { ok: false, error: 'Command Config_load not found' });
    assert.deepEqual(await app.invoke('config_write', { key: 'a' }), {
      ok: false,
      error: 'invalid args `value` for command `config_write`: command config_write missing required key value',
    });
    for (const op of ['process|exit', 'clipboard|write_text', 'opener|reveal_item_in_dir']) {
      const r = await app.invoke(op, { text: 'x', path: '/tmp' });
      assert.equal(r.ok, false, op);
      assert.match(r.error, /not allowed/, op);
    }
    for (const op of ['dialog|confirm', 'event|listen', 'event|unlisten']) {
      assert.deepEqual(await app.invoke(op, { event: 'x' }), { ok: false, error: `Command ${op} not found` }, op);
    }
    const ftp = await app.invoke('http|fetch_send', { rid: 1, url: 'ftp://127.0.0.1/x', method: 'GET', headers: [] });
    assert.equal(ftp.ok, false);
    assert.match(ftp.error, /scheme `ftp` is not allowed/);
    const version = await app.invoke('app|version');
    assert.deepEqual(version, { ok: true, value: '0.1.3' });
  } finally {
    await app.stop();
  }
});

test('closing the window lets the page flush: a write sent from its unload handler lands', async () => {
  const app = await launch(user);
  await app.page.evaluate(() => {
    addEventListener('pagehide', () => {
      window.__SHELL__.invoke('config_write', { key: 'flushed.on.close', value: 'yes' });
    });
  });
  const { code } = await app.close();
  assert.equal(code, 0);
  const disk = JSON.parse(await readFile(path.join(user.configDir, 'settings.json'), 'utf8'));
  assert.equal(disk['flushed.on.close'], 'yes');
});
