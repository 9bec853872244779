// HTTP for the page, performed natively, against a local server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launch, makeUser, sleep } from './harness.mjs';

let server, base, user, app;
const seen = [];
let drops = 0;

before(async () => {
  server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      seen.push({ method: req.method, url: req.url, headers: req.headers, body });
      if (req.url === '/echo') {
        res.writeHead(201, 'Made', { 'content-type': 'application/json', 'x-extra': 'one' });
        res.end(JSON.stringify({ method: req.method, body: body.toString('latin1'), h: req.headers['x-token'] ?? null }));
      } else if (req.url === '/redirect') {
        res.writeHead(302, { location: '/echo' });
        res.end();
      } else if (req.url === '/stream') {
        res.writeHead(200, { 'content-type': 'text/plain' });
        let n = 0;
        const timer = setInterval(() => {
          res.write(`part${n}\n`);
          if (++n === 3) {
            clearInterval(timer);
            res.end();
          }
        }, 50);
      } else if (req.url === '/drop') {
        // Reads the whole request, then drops the connection without answering.
        drops++;
        req.socket.destroy();
      } else if (req.url === '/hang') {
        res.writeHead(200, { 'content-type': 'text/plain' });
        res.write('first');
        // never ends; the page cancels
      } else {
        res.writeHead(404, { 'content-type': 'text/plain' });
        res.end('nope');
      }
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${server.address().port}`;
  user = await makeUser();
  app = await launch(user);
});

after(async () => {
  await app?.stop();
  await user?.cleanup();
  server.closeAllConnections?.();
  await new Promise((r) => server.close(r));
});

// Sends one request through the facility and reads the whole body, as nativeFetch does.
async function fetchAll(url, init = {}) {
  return app.page.evaluate(
    async (url, init) => {
      const inv = window.__SHELL__.invoke;
      const rid = Math.floor(Math.random() * 1e9);
      let head;
      try {
        head = await inv('http|fetch_send', {
          rid,
          url,
          method: init.method ?? 'GET',
          headers: init.headers ?? [],
          body: init.body ?? null,
        });
      } catch (e) {
        return { error: e };
      }
      let bin = '';
      for (;;) {
        const chunk = await inv('http|fetch_read_body', { rid });
        bin += atob(chunk.data);
        if (chunk.done) break;
      }
      const text = new TextDecoder().decode(Uint8Array.from(bin, (c) => c.charCodeAt(0)));
      return { head, text };
    },
    url,
    init,
  );
}

test('method, headers exactly as given, text and bytes bodies, status and headers of the answer', async () => {
  const r = await fetchAll(`${base}/echo`, {
    method: 'POST',
    headers: [
      ['X-Token', 'abc'],
      ['Content-Type', 'text/plain'],
    ],
    body: { kind: 'text', text: 'héllo' },
  });
  assert.equal(r.head.status, 201);
  assert.equal(r.head.statusText, 'Made');
  assert.ok(r.head.headers.some(([k, v]) => k.toLowerCase() === 'x-extra' && v === 'one'));
  const echoed = JSON.parse(r.text);
  assert.equal(echoed.method, 'POST');
  assert.equal(echoed.h, 'abc');
  assert.equal(Buffer.from(echoed.body, 'latin1').toString('utf8'), 'héllo');

  const bytes = await fetchAll(`${base}/echo`, {
    method: 'PUT',
    body: { kind: 'bytes', data: Buffer.from([0, 255, 10]).toString('base64') },
  });
  assert.deepEqual([...Buffer.from(JSON.parse(bytes.text).body, 'latin1')], [0, 255, 10]);
});

test('a form body arrives as multipart form data', async () => {
  await fetchAll(`${base}/echo`, {
    method: 'POST',
    body: {
      kind: 'form',
      parts: [
        { name: 'a', value: '1' },
        { name: 'media', filename: 'x.png', type: 'image/png', data: Buffer.from('PNG').toString('base64') },
      ],
    },
  });
  const last = seen.at(-1);
  assert.match(last.headers['content-type'], /^multipart\/form-data; boundary=/);
  const text = last.body.toString('latin1');
  assert.match(text, /name="a"\r\n\r\n1\r\n/);
  assert.match(text, /name="media"; filename="x.png"/);
});

test('redirects are followed, error statuses are answers, bodies stream in chunks', async () => {
  const redirected = await fetchAll(`${base}/redirect`);
  assert.equal(redirected.head.status, 201);
  assert.equal(redirected.head.url, `${base}/echo`);
  const missing = await fetchAll(`${base}/missing`);
  assert.equal(missing.head.status, 404);
  assert.equal(missing.text, 'nope');
  const streamed = await fetchAll(`${base}/stream`);
  assert.equal(streamed.text, 'part0\npart1\npart2\n');
});

test('a transfer can be cancelled while its body is being read; other schemes are refused', async () => {
  const r = await app.page.evaluate(async (url) => {
    const inv = window.__SHELL__.invoke;
    const rid = 77;
    await inv('http|fetch_send', { rid, url, method: 'GET', headers: [], body: null });
    const first = await inv('http|fetch_read_body', { rid });
    const pending = inv('http|fetch_read_body', { rid }).then(
      () => 'answered',
      (e) => `rejected: ${e}`,
    );
    await inv('http|fetch_cancel', { rid });
    return { first: atob(first.data), after: await pending };
  }, `${base}/hang`);
  assert.equal(r.first, 'first');
  assert.equal(r.after, 'rejected: 请求已取消');
  const ftp = await fetchAll('ftp://127.0.0.1/x');
  assert.match(ftp.error, /scheme `ftp` is not allowed/);
  const refused = await fetchAll('http://127.0.0.1:1/nothing-listens');
  assert.match(refused.error, /^网络请求失败：/);
});

test('a request that must not arrive twice is sent once when the connection drops before the answer', async () => {
  // A kept-alive connection first, so that the drop happens on a reused one.
  await fetchAll(`${base}/echo`, { method: 'POST', body: { kind: 'text', text: 'warm' } });
  for (const body of [{ kind: 'text', text: '{"articles":[]}' }, null]) {
    drops = 0;
    const r = await fetchAll(`${base}/drop`, { method: 'POST', body });
    assert.match(String(r.error), /^网络请求失败：/);
    assert.equal(drops, 1);
  }
});

test('a stalled transfer fails after the limit the request carries', async () => {
  const r = await app.page.evaluate(async (url) => {
    const inv = window.__SHELL__.invoke;
    const rid = 78;
    await inv('http|fetch_send', { rid, url, method: 'GET', headers: [], body: null, stall_ms: 700 });
    const first = await inv('http|fetch_read_body', { rid });
    const rest = await inv('http|fetch_read_body', { rid }).then(
      () => 'answered',
      (e) => `rejected: ${e}`,
    );
    return { first: atob(first.data), rest };
  }, `${base}/hang`);
  assert.equal(r.first, 'first');
  assert.equal(r.rest, 'rejected: 网络请求超时：1 秒没有收到任何数据');
});

test('an answer whose body nobody reads is dropped', async () => {
  const rid = 79;
  const sent = await app.invoke('http|fetch_send', {
    rid,
    url: `${base}/missing`,
    method: 'GET',
    headers: [],
    body: null,
    unread_ms: 200,
  });
  assert.equal(sent.value.status, 404);
  await sleep(1500);
  assert.deepEqual(await app.invoke('http|fetch_read_body', { rid }), { ok: false, error: 'http: no such request' });
  const bad = await app.invoke('http|fetch_send', {
    rid: 80,
    url: `${base}/echo`,
    method: 'GET',
    headers: [],
    body: null,
    stall_ms: 0,
  });
  assert.deepEqual(bad, { ok: false, error: 'http: `stall_ms` must be a positive integer' });
});
