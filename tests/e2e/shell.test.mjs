// The application window: its page, the bridge, the settings store through it, and refusals.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { launch, makeUser } from './harness.mjs';

/** @type {import('./harness.mjs').User} */
let user;
before(async () => {
  user = await makeUser();
});
after(async () => {
  await user.cleanup();
});

/** Runs in the page: counts in window.__longParses every parse of a text as long as a large answer. */
function countLongParses() {
  window.__longParses = 0;
  const parse = JSON.parse;
  JSON.parse = function (text, ...rest) {
    if (typeof text === 'string' && text.length > 64 * 1024) window.__longParses += 1;
    return parse.call(this, text, ...rest);
  };
}

/**
 * Sends `calls` ([method, ...arguments] of the native shell object) on a channel of the page's
 * own, as raw text, and resolves to the answers by call id, once each `call` / `call_joined` has
 * one. This takes the transport from the page's bridge, so a test does it last.
 * @param {import('puppeteer-core').Page} page
 * @param {[string, ...(string | number)[]][]} calls
 */
function callsOnOwnChannel(page, calls) {
  return page.evaluate(
    (calls) =>
      new Promise((/** @type {(answers: Record<string, [boolean, any]>) => void} */ resolve) => {
        // The signal reaches every channel, so answers to the page's own calls still in flight
        // arrive here too: wait for the ids sent here, not for a count of answers.
        const waiting = new Set(calls.filter(([method]) => method === 'call' || method === 'call_joined').map(([, id]) => id));
        new QWebChannel(qt.webChannelTransport, (/** @type {{ objects: { shell: any } }} */ channel) => {
          const shell = channel.objects.shell;
          /** @type {Record<string, [boolean, any]>} */
          const answers = {};
          shell.answered.connect((/** @type {string} */ id, /** @type {boolean} */ ok, /** @type {string} */ json) => {
            if (!waiting.delete(id)) return;
            answers[id] = [ok, JSON.parse(json)];
            if (waiting.size === 0) resolve(answers);
          });
          for (const [method, ...args] of calls) shell[method](...args);
        });
      }),
    calls,
  );
}

test('opens with the page title and the bridge; settings persist across a restart', async () => {
  let app = await launch(user);
  try {
    assert.equal(await app.page.title(), 'TovoEditor · Markdown 转公众号排版');
    assert.equal(await app.page.evaluate(() => typeof window.__SHELL__.invoke), 'function');

    const w = await app.invoke('config_write', { key: 'ui.appearance', value: 'dark' });
    assert.deepEqual(w, { ok: true, value: null });
    const disk = await readFile(path.join(user.configDir, 'settings.json'), 'utf8');
    assert.match(disk, /^\{\n {2}"ui.appearance": "dark",\n {2}"update.lastCheck": "\d+"\n\}$/);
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

test('closing the window waits for a large write from the unload handler whose pieces are still going out', async () => {
  const dir = path.join(user.root, 'closing');
  await mkdir(dir, { recursive: true });
  await writeFile(path.join(dir, 'a.md'), '# a\n');
  const content = '收尾的长稿，一行又一行。\n'.repeat(300000);
  const app = await launch(user);
  await app.page.evaluate(
    async (dir, content) => {
      const { updatedAt } = await window.__SHELL__.invoke('draft_read', { dir, id: 'a.md' });
      addEventListener('pagehide', () => {
        window.__SHELL__.invoke('draft_write', { dir, id: 'a.md', content, baseUpdatedAt: updatedAt });
      });
    },
    dir,
    content,
  );
  const { code } = await app.close();
  assert.equal(code, 0);
  assert.ok((await readFile(path.join(dir, 'a.md'))).equals(Buffer.from(content)));
});

test('large answers and large byte arrays cross the bridge intact', async () => {
  const dir = path.join(user.root, 'big');
  await mkdir(dir, { recursive: true });
  // Well over what travels inline, with everything JSON text must escape or encode.
  const line = '中文 "引号" back\\slash\ttab\u0001\u001f 😀 </script> \u2028\u2029 ';
  let text = '';
  for (let i = 0; text.length < 300000; i++) text += `${line}${i}\n`;
  await writeFile(path.join(dir, '长文.md'), text);
  await writeFile(path.join(dir, 'short.md'), line);
  const app = await launch(user);
  try {
    const { page } = app;
    await page.evaluate(countLongParses);
    await page.evaluate(() => {
      window.__opened = [];
      const open = /** @type {(this: XMLHttpRequest, ...args: unknown[]) => void} */ (XMLHttpRequest.prototype.open);
      /**
       * @param {string} method
       * @param {string | URL} url
       * @param {unknown[]} rest
       */
      XMLHttpRequest.prototype.open = function (method, url, ...rest) {
        window.__opened.push(String(url));
        return open.call(this, method, url, ...rest);
      };
    });
    const long = await app.invoke('draft_read', { dir, id: '长文.md' });
    assert.equal(long.ok, true);
    assert.equal(long.value.content, text);
    const short = await app.invoke('draft_read', { dir, id: 'short.md' });
    assert.equal(short.value.content, line);
    const opened = await page.evaluate(() => window.__opened);
    assert.equal(opened.length, 1, 'only the large answer is fetched');
    assert.match(opened[0], /^\/\.reply\/[0-9a-f]{32}$/);
    assert.equal(await page.evaluate(() => window.__longParses), 1, 'the large answer is parsed once');
    // A parked answer is served once.
    const again = await page.evaluate(
      (url) =>
        new Promise((resolve) => {
          const xhr = new XMLHttpRequest();
          xhr.open('GET', url);
          xhr.onload = () => resolve(xhr.status);
          xhr.onerror = () => resolve('refused');
          xhr.send();
        }),
      opened[0],
    );
    assert.equal(again, 'refused');

    // Byte arrays of every size and edge value, the large ones split over several pieces and
    // ending in a last group of one, two and three bytes.
    const sizes = [0, 1, 2, 65535, 65536, 65537, 3 * 1024 * 1024 + 1, 7 * 1024 * 1024 + 5];
    for (const size of sizes) {
      const target = path.join(dir, `saved-${size}.bin`);
      const r = await page.evaluate(
        (target, size) => {
          const bytes = new Array(size);
          for (let i = 0; i < size; i++) bytes[i] = i % 2 ? 255 - (i % 256) : (i * 7) % 256;
          if (size > 0) bytes[size - 1] = 255;
          return window.__SHELL__.invoke('file_save', { path: target, bytes }).then(
            (/** @type {unknown} */ value) => ({ ok: true, value }),
            (/** @type {unknown} */ error) => ({ ok: false, error }),
          );
        },
        target,
        size,
      );
      assert.deepEqual(r, { ok: true, value: null }, `size ${size}`);
      const expected = Buffer.alloc(size);
      for (let i = 0; i < size; i++) expected[i] = i % 2 ? 255 - (i % 256) : (i * 7) % 256;
      if (size > 0) expected[size - 1] = 255;
      assert.ok((await readFile(target)).equals(expected), `size ${size}`);
    }
    // A large array that is not all bytes is refused as before, naming the value.
    const bad = await page.evaluate(() => {
      const bytes = new Array(70000).fill(1);
      bytes[69999] = 256;
      return window.__SHELL__.invoke('file_save', { path: '/tmp/never.bin', bytes }).catch((/** @type {unknown} */ e) => e);
    });
    assert.equal(bad, 'invalid args `bytes` for command `file_save`: invalid value: integer `256`, expected u8');
  } finally {
    await app.stop();
  }
});

test('a large answer of several pieces arrives whole and is parsed once, as UTF-8 text or as ASCII text', async () => {
  const odd = '中文 "引号" back\\slash\ttab\u0001\u001f\u007f 😀 </script> \u2028\u2029 ';
  const cjk = (/** @type {number} */ n) => {
    let t = '';
    for (let i = 0; t.length < n; i++) t += `${odd}段落${i}\n`;
    return t;
  };
  const bytes = (/** @type {number} */ n, /** @type {number} */ seed) => {
    const b = Buffer.alloc(n);
    for (let i = 0; i < n; i++) b[i] = (i * 2654435761 + seed) >>> 24;
    return b;
  };
  // Drafts of mostly CJK text travel as UTF-8; images make a workspace's answer mostly ASCII.
  const cases = [
    { name: 'cjk', drafts: { '一.md': cjk(400000), '二.md': cjk(500000), '三.md': cjk(300000) }, images: {}, read: 'text' },
    {
      name: 'images',
      drafts: { '文.md': cjk(20000) },
      images: { 'a.png': bytes(600000, 1), 'b.png': bytes(900000, 2) },
      read: 'blob',
    },
  ];
  for (const c of cases) {
    const dir = path.join(user.root, `pieces-${c.name}`);
    await mkdir(dir, { recursive: true });
    for (const [name, text] of Object.entries(c.drafts)) await writeFile(path.join(dir, name), text);
    for (const [name, data] of Object.entries(c.images)) await writeFile(path.join(dir, name), data);
  }
  const app = await launch(user);
  try {
    const { page } = app;
    await page.evaluate(countLongParses);
    await page.evaluate(() => {
      window.__reads = [];
      const send = XMLHttpRequest.prototype.send;
      XMLHttpRequest.prototype.send = function (...rest) {
        window.__reads.push(this.responseType || 'text');
        return send.apply(this, rest);
      };
    });
    for (const c of cases) {
      await page.evaluate(() => {
        window.__reads = [];
        window.__longParses = 0;
      });
      const dir = path.join(user.root, `pieces-${c.name}`);
      const r = await app.invoke('vault_load', { dir });
      assert.equal(r.ok, true, c.name);
      const drafts = Object.fromEntries(
        r.value.drafts.map((/** @type {{ id: string, content: string }} */ d) => [d.id, d.content]),
      );
      assert.deepEqual(drafts, c.drafts, c.name);
      const images = Object.fromEntries(
        Object.entries(c.images).map(([k, v]) => [k, `data:image/png;base64,${v.toString('base64')}`]),
      );
      assert.deepEqual(r.value.images, images, c.name);
      assert.deepEqual(await page.evaluate(() => window.__reads), [c.read], c.name);
      assert.equal(await page.evaluate(() => window.__longParses), 1, `${c.name}: parsed once`);
    }
  } finally {
    await app.stop();
  }
});

test('a multi-megabyte argument crosses in pieces: the draft lands byte for byte, as sent in one message, before later calls', async () => {
  const dir = path.join(user.root, 'pieces');
  await mkdir(dir, { recursive: true });
  await writeFile(path.join(dir, 'a.md'), '# a\n');
  await writeFile(path.join(dir, 'b.md'), '# b\n');
  // Everything JSON text escapes, and pairs of surrogates wherever the text may be cut.
  const line = '中文 "引号" back\\slash\ttab\u0001\u001f 😀 </script> \u2028\u2029 𠀀';
  const lines = [];
  for (let i = 0, bytes = 0; bytes < 6 * 1024 * 1024; i++) {
    lines.push(`${line}${i}${'x'.repeat(i % 3)}\n`);
    bytes += Buffer.byteLength(lines[i]);
  }
  const content = lines.join('');
  const app = await launch(user);
  try {
    const { page } = app;
    const [written, readBack] = await page.evaluate(
      async (dir, content) => {
        const { updatedAt } = await window.__SHELL__.invoke('draft_read', { dir, id: 'a.md' });
        // Not awaited: the read is sent while the write's pieces are still going out.
        const write = window.__SHELL__.invoke('draft_write', { dir, id: 'a.md', content, baseUpdatedAt: updatedAt });
        const read = window.__SHELL__.invoke('draft_read', { dir, id: 'a.md' });
        return [(await write).status, (await read).content === content];
      },
      dir,
      content,
    );
    assert.equal(written, 'ok');
    assert.equal(readBack, true, 'the read sent after the write sees it');
    const expected = Buffer.from(content);
    assert.ok((await readFile(path.join(dir, 'a.md'))).equals(expected));

    // The same arguments as one message, on a channel of its own (this takes the transport from
    // the page's bridge, so it comes last).
    const { updatedAt } = await page.evaluate((dir) => window.__SHELL__.invoke('draft_read', { dir, id: 'b.md' }), dir);
    const raw = await callsOnOwnChannel(page, [
      ['call', 'one', 'draft_write', JSON.stringify({ dir, id: 'b.md', content, baseUpdatedAt: updatedAt })],
      // A stream with a piece missing is refused, and the call with it.
      ['put_text', 'gap', 0, '{"key":'],
      ['put_text', 'gap', 2, '"x"}'],
      ['call_joined', 'gap', 3, 'config_load', ''],
    ]);
    assert.equal(raw.one[0], true);
    assert.equal(raw.one[1].status, 'ok');
    assert.ok((await readFile(path.join(dir, 'b.md'))).equals(expected));
    assert.deepEqual(raw.gap, [false, 'invalid args for command `config_load`: arguments arrived incomplete']);
    assert.equal(app.proc.exitCode, null);
  } finally {
    await app.stop();
  }
});

test('arguments nested too deep are refused and the application goes on', async () => {
  const app = await launch(user);
  try {
    const { page } = app;
    const deep = (/** @type {number} */ n) => '['.repeat(n) + ']'.repeat(n);
    // As deep as the page's own JSON writer goes.
    const viaInvoke = await page.evaluate(async (text) => {
      const v = JSON.parse(text);
      const inv = (/** @type {string} */ n, /** @type {Record<string, unknown>} */ a) =>
        window.__SHELL__.invoke(n, a).then(
          () => 'accepted',
          (/** @type {unknown} */ e) => e,
        );
      return [
        await inv('prefs_write', { dir: '/tmp/ws', prefs: v }),
        await inv('agent_sessions_write', { dir: '/tmp/ws', sessions: v }),
        await inv('http|fetch_send', { rid: 5, url: 'http://127.0.0.1:9/', method: 'POST', headers: [], body: v }),
      ];
    }, deep(2000));
    assert.deepEqual(viaInvoke, [
      'invalid args for command `prefs_write`: arguments nested deeper than 512 levels',
      'invalid args for command `agent_sessions_write`: arguments nested deeper than 512 levels',
      'http|fetch_send: arguments nested deeper than 512 levels',
    ]);
    assert.equal(existsSync(path.join(user.configDir, 'prefs.json')), false);

    // Deeper still, as raw text on a channel of its own (this takes the transport from the
    // page's bridge, so it comes last).
    const text = deep(100000);
    const raw = await callsOnOwnChannel(page, [
      ['call', 'a', 'prefs_write', `{"dir":"/tmp/ws","prefs":${text}}`],
      ['call', 'b', 'http|fetch_send', `{"rid":6,"url":"http://127.0.0.1:9/","method":"POST","headers":[],"body":${text}}`],
      ['call', 'c', 'config_load', '{}'],
    ]);
    assert.deepEqual(raw.a, [false, 'invalid args for command `prefs_write`: arguments nested deeper than 512 levels']);
    assert.deepEqual(raw.b, [false, 'http|fetch_send: arguments nested deeper than 512 levels']);
    assert.equal(raw.c[0], true);
    assert.equal(app.proc.exitCode, null);
  } finally {
    await app.stop();
  }
});
