// HTTP for the page, performed natively, against a local server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { brotliCompressSync, deflateSync, gzipSync } from 'node:zlib';
import { launch, makeUser, sleep } from './harness.mjs';

/** @typedef {import('node:http').Server} Server */
/** @typedef {{ method?: string, url?: string, headers: import('node:http').IncomingHttpHeaders, body: Buffer }} Seen */

/** @type {Server} */
let server;
/** @type {string} */
let base;
/** @type {Server} */
let other;
/** @type {string} */
let otherBase;
/** @type {import('./harness.mjs').User} */
let user;
/** @type {import('./harness.mjs').App} */
let app;
/** @type {Seen[]} */
const seen = [];
/** @type {Seen[]} */
const otherSeen = [];
let drops = 0;
/** @typedef {{ written: number, closed: boolean }} Pour */
// The endless image: bytes written, and whether the client has gone.
/** @type {Pour} */
const endless = { written: 0, closed: false };
// The endless body of a redirect.
/** @type {Pour} */
const endlessRedirect = { written: 0, closed: false };
// Answers that come a byte at a time and never end: each name's connection, whether it is gone.
/** @type {Record<string, boolean>} */
const trickleClosed = {};
// Small answers that unpack to 64 MiB of zeros, and one that does not unpack at all.
const zeros = Buffer.alloc(64 * 1024 * 1024);
/** @type {Record<string, Buffer>} */
const packed = {
  gzip: gzipSync(zeros),
  deflate: deflateSync(zeros),
  br: brotliCompressSync(zeros),
  broken: Buffer.from('this is not gzip'),
};

// Writes one byte to `socket` every 100 ms until the client goes.
/**
 * @param {import('node:net').Socket} socket
 * @param {string} name
 */
function trickle(socket, name) {
  trickleClosed[name] = false;
  const timer = setInterval(() => socket.write('a'), 100);
  socket.on('close', () => {
    clearInterval(timer);
    trickleClosed[name] = true;
  });
}

// Writes 64 KiB chunks to `res` for as long as the client takes them.
/**
 * @param {import('node:http').ServerResponse} res
 * @param {Pour} state
 */
function pour(res, state) {
  const chunk = Buffer.alloc(64 * 1024, 7);
  const more = () => {
    while (!state.closed && res.write(chunk)) state.written += chunk.length;
    if (!state.closed) state.written += chunk.length;
  };
  res.on('drain', more);
  res.on('close', () => (state.closed = true));
  more();
}

// Takes the first `slowBytes` of the request's body at about `bytesPerSecond`, as a peer behind a
// slow uplink receives an upload, and the rest at once; answers with how much arrived. The rest
// fills what the system buffers on the way, so the sender is still sending all through the slow
// part, and the answer comes soon after the last byte went out.
/**
 * @param {import('node:http').IncomingMessage} req
 * @param {import('node:http').ServerResponse} res
 * @param {number} slowBytes
 * @param {number} bytesPerSecond
 */
function readSlowly(req, res, slowBytes, bytesPerSecond) {
  let got = 0;
  req.on('data', (c) => {
    got += c.length;
    if (got > slowBytes) return;
    req.pause();
    setTimeout(() => req.resume(), (c.length / bytesPerSecond) * 1000);
  });
  req.on('end', () => {
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.end(String(got));
  });
}

before(async () => {
  server = createServer((req, res) => {
    if (req.url === '/slow-read') {
      readSlowly(req, res, 4 * 1024 * 1024, 2 * 1024 * 1024);
      return;
    }
    if (req.url === '/never-read') {
      // Takes none of the body, and never answers.
      req.pause();
      return;
    }
    /** @type {Buffer[]} */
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
      } else if (/** @type {string} */ (req.url).startsWith('/go/')) {
        // /go/{status}/{where}: a redirect to this origin's /echo or the other origin's.
        const [, , status, where] = /** @type {string} */ (req.url).split('/');
        res.writeHead(Number(status), { location: where === 'other' ? `${otherBase}/seen` : '/echo' });
        res.end('a body of the redirect itself');
      } else if (req.url === '/endless') {
        res.writeHead(200, { 'content-type': 'image/png' });
        pour(res, endless);
      } else if (req.url === '/endless-redirect') {
        res.writeHead(302, { location: '/echo' });
        pour(res, endlessRedirect);
      } else if (req.url === '/trickle-redirect') {
        res.writeHead(302, { location: '/echo' });
        res.flushHeaders();
        trickle(req.socket, 'redirect');
      } else if (req.url === '/trickle-head') {
        // The head itself, written on the connection: a header line that never ends.
        req.socket.write('HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Slow: ');
        trickle(req.socket, 'head');
      } else if (/** @type {string} */ (req.url).startsWith('/packed/')) {
        const coding = /** @type {string} */ (req.url).slice('/packed/'.length);
        res.writeHead(200, { 'content-type': 'image/png', 'content-encoding': coding === 'broken' ? 'gzip' : coding });
        res.end(packed[coding]);
      } else if (req.url === '/long') {
        // 64 MiB, more than a request gets without a limit of its own.
        res.writeHead(200, { 'content-type': 'application/json' });
        const chunk = Buffer.alloc(1024 * 1024, 32);
        let left = 64;
        const more = () => {
          while (left > 0 && res.write(chunk)) left--;
          if (left > 0) left--;
          else res.end();
        };
        res.on('drain', more);
        more();
      } else if (req.url === '/quiet') {
        // Never answers.
      } else if (req.url === '/quiet-redirect') {
        res.writeHead(302, { location: '/echo' });
        res.flushHeaders();
      } else if (req.url === '/announced') {
        res.writeHead(200, { 'content-type': 'image/png', 'content-length': String(100 * 1024 * 1024) });
        res.write(Buffer.alloc(1024));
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
  await /** @type {Promise<void>} */ (new Promise((r) => server.listen(0, '127.0.0.1', r)));
  base = `http://127.0.0.1:${/** @type {import('node:net').AddressInfo} */ (server.address()).port}`;
  // Another port is another origin.
  other = createServer((req, res) => {
    /** @type {Buffer[]} */
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      otherSeen.push({ method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks) });
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end('other');
    });
  });
  await /** @type {Promise<void>} */ (new Promise((r) => other.listen(0, '127.0.0.1', r)));
  otherBase = `http://127.0.0.1:${/** @type {import('node:net').AddressInfo} */ (other.address()).port}`;
  user = await makeUser();
  app = await launch(user);
});

after(async () => {
  await app?.stop();
  await user?.cleanup();
  for (const s of [server, other]) {
    s.closeAllConnections?.();
    await new Promise((r) => s.close(r));
  }
});

/** @typedef {{ method?: string, headers?: [string, string][], body?: unknown, max_bytes?: number }} FetchInit */

// Sends one request through the facility and reads the whole body, as nativeFetch does.
/**
 * @param {string} url
 * @param {FetchInit} [init]
 */
async function fetchAll(url, init = {}) {
  return app.page.evaluate(
    async (url, init) => {
      const inv = window.__SHELL__.invoke;
      const rid = Math.floor(Math.random() * 1e9);
      let head;
      try {
        const extra = init.max_bytes ? { max_bytes: init.max_bytes } : {};
        head = await inv('http|fetch_send', {
          rid,
          url,
          method: init.method ?? 'GET',
          headers: init.headers ?? [],
          body: init.body ?? null,
          ...extra,
        });
      } catch (e) {
        // The bridge rejects with the error's text.
        return { error: /** @type {string} */ (e) };
      }
      let bin = '';
      let size = 0;
      for (;;) {
        let chunk;
        try {
          chunk = await inv('http|fetch_read_body', { rid });
        } catch (e) {
          return { head, size, bodyError: /** @type {string} */ (e) };
        }
        const piece = atob(chunk.data);
        size += piece.length;
        // A long body is counted, not kept.
        if (!init.max_bytes) bin += piece;
        if (chunk.done) break;
      }
      const text = new TextDecoder().decode(Uint8Array.from(bin, (c) => c.charCodeAt(0)));
      return { head, size, text };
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
  assert.ok(r.head.headers.some((/** @type {[string, string]} */ [k, v]) => k.toLowerCase() === 'x-extra' && v === 'one'));
  assert.ok(r.text !== undefined);
  const echoed = JSON.parse(r.text);
  assert.equal(echoed.method, 'POST');
  assert.equal(echoed.h, 'abc');
  assert.equal(Buffer.from(echoed.body, 'latin1').toString('utf8'), 'héllo');

  const bytes = await fetchAll(`${base}/echo`, {
    method: 'PUT',
    body: { kind: 'bytes', data: Buffer.from([0, 255, 10]).toString('base64') },
  });
  assert.ok(bytes.text !== undefined);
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
  const last = /** @type {Seen} */ (seen.at(-1));
  assert.match(/** @type {string} */ (last.headers['content-type']), /^multipart\/form-data; boundary=/);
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
      (/** @type {unknown} */ e) => `rejected: ${e}`,
    );
    await inv('http|fetch_cancel', { rid });
    return { first: atob(first.data), after: await pending };
  }, `${base}/hang`);
  assert.equal(r.first, 'first');
  assert.equal(r.after, 'rejected: 请求已取消');
  const ftp = await fetchAll('ftp://127.0.0.1/x');
  assert.match(/** @type {string} */ (ftp.error), /scheme `ftp` is not allowed/);
  const refused = await fetchAll('http://127.0.0.1:1/nothing-listens');
  assert.match(/** @type {string} */ (refused.error), /^网络请求失败：/);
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
      (/** @type {unknown} */ e) => `rejected: ${e}`,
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

test('a redirect to another origin drops the credentials the page set; one within the origin keeps them', async () => {
  /** @type {[string, string][]} */
  const headers = [
    ['Authorization', 'Bearer reader-key'],
    ['Cookie', 'a=1'],
    ['X-Keep', 'yes'],
  ];
  for (const status of [301, 302, 303, 307, 308]) {
    otherSeen.length = 0;
    const r = await fetchAll(`${base}/go/${status}/other`, { headers });
    assert.equal(r.head.status, 200, `status ${status}`);
    assert.equal(r.head.url, `${otherBase}/seen`);
    assert.equal(r.text, 'other');
    const got = /** @type {Seen} */ (otherSeen.at(-1)).headers;
    for (const name of ['authorization', 'cookie']) assert.equal(got[name], undefined, `${name} after ${status}`);
    assert.equal(got['x-keep'], 'yes');
  }
  const same = await fetchAll(`${base}/go/302/same`, { headers });
  assert.equal(same.head.url, `${base}/echo`);
  const arrived = /** @type {Seen} */ (seen.at(-1)).headers;
  assert.equal(arrived.authorization, 'Bearer reader-key');
  assert.equal(arrived.cookie, 'a=1');
});

test('a redirected POST becomes a GET without its body after 302 and 303, and stays a POST after 307', async () => {
  const body = { kind: 'text', text: 'payload' };
  /** @type {[string, string][]} */
  const headers = [['Content-Type', 'text/plain']];
  const moved = await fetchAll(`${base}/go/302/other`, { method: 'POST', headers, body });
  assert.equal(moved.head.status, 200);
  let got = /** @type {Seen} */ (otherSeen.at(-1));
  assert.equal(got.method, 'GET');
  assert.equal(got.body.length, 0);
  assert.equal(got.headers['content-type'], undefined);
  const kept = await fetchAll(`${base}/go/307/other`, { method: 'POST', headers, body });
  assert.equal(kept.head?.status, 200, JSON.stringify(kept));
  got = /** @type {Seen} */ (otherSeen.at(-1));
  assert.equal(got.method, 'POST');
  assert.equal(got.body.toString(), 'payload');
  assert.equal(got.headers['content-type'], 'text/plain');
});

test('a header, method or form part that would change what goes on the wire is refused before sending', async () => {
  const before = seen.length;
  /** @type {[FetchInit, string | RegExp][]} */
  const refusals = [
    [{ headers: [['X-Token', '1\r\nX-Injected: value']] }, '网络请求没有发出：请求头 X-Token 的值含有换行或空字符'],
    [{ headers: [['X-Token\r\nX-Injected', '1']] }, '网络请求没有发出：请求头名称 "X-Token\\r\\nX-Injected" 不合法'],
    [{ method: 'GET /admin HTTP/1.1\r\nHost: x\r\n\r\nGET' }, /^网络请求没有发出：请求方法 /],
    [{ method: 'POST', body: { kind: 'form', parts: [1] } }, /^网络请求没有发出：表单第 1 部分格式不对/],
    [
      { method: 'POST', body: { kind: 'form', parts: [{ name: 'a', value: '1' }, { name: 'b' }] } },
      /^网络请求没有发出：表单第 2 部分格式不对/,
    ],
    [{ method: 'POST', body: { kind: 'something' } }, '网络请求没有发出：请求体格式不对'],
    [{ headers: [['Host', 'evil.example']] }, '网络请求没有发出：请求头 Host 由网络层设置，不能在请求里指定'],
    [
      { method: 'POST', headers: [['transfer-encoding', 'chunked']], body: { kind: 'text', text: '0\r\n\r\nGET /x' } },
      '网络请求没有发出：请求头 transfer-encoding 由网络层设置，不能在请求里指定',
    ],
    [{ headers: [['Content-Length', '0']] }, '网络请求没有发出：请求头 Content-Length 由网络层设置，不能在请求里指定'],
    [{ headers: [['Proxy-Authorization', 'Basic x']] }, /^网络请求没有发出：请求头 Proxy-Authorization 由网络层设置/],
  ];
  for (const [init, expected] of refusals) {
    const r = await fetchAll(`${base}/echo`, init);
    if (typeof expected === 'string') assert.equal(r.error, expected);
    else assert.match(String(r.error), expected);
  }
  assert.equal(seen.length, before);

  // The headers the page's own features send go through.
  await fetchAll(`${base}/echo`, {
    headers: [
      ['Referer', 'http://127.0.0.1/'],
      ['User-Agent', 'Mozilla/5.0 (compatible; test)'],
      ['Accept-Language', 'zh-CN'],
    ],
  });
  const sent = /** @type {Seen} */ (seen.at(-1)).headers;
  assert.deepEqual(
    [sent.referer, sent['user-agent'], sent['accept-language']],
    ['http://127.0.0.1/', 'Mozilla/5.0 (compatible; test)', 'zh-CN'],
  );

  // Names with quotes and line breaks stay inside their own header line.
  await fetchAll(`${base}/echo`, {
    method: 'POST',
    body: {
      kind: 'form',
      parts: [
        {
          name: 'media',
          filename: 'a"\r\nX-Injected: 1\r\n.png',
          type: 'image/png',
          data: Buffer.from('PNG').toString('base64'),
        },
      ],
    },
  });
  const text = /** @type {Seen} */ (seen.at(-1)).body.toString('latin1');
  assert.match(
    text,
    /Content-Disposition: form-data; name="media"; filename="a%22%0D%0AX-Injected: 1%0D%0A.png"\r\nContent-Type: image\/png\r\n\r\nPNG\r\n/,
  );
});

// The main process's resident memory in bytes.
async function residentBytes() {
  const { readFile } = await import('node:fs/promises');
  const status = await readFile(`/proc/${app.proc.pid}/status`, 'utf8');
  const rss = /VmRSS:\s+(\d+) kB/.exec(status);
  assert.ok(rss, `no VmRSS in the status of process ${app.proc.pid}`);
  return Number(rss[1]) * 1024;
}

test('an answer longer than the request allows ends with the limit error, read or announced', async () => {
  const limit = 4 * 1024 * 1024;
  const tooLarge = `网络请求失败：回答超过了这次请求允许的 ${limit} 字节，已停止接收`;
  const rssBefore = await residentBytes();
  const r = await fetchAll(`${base}/endless`, { max_bytes: limit });
  assert.equal(r.head.status, 200);
  assert.equal(r.bodyError, tooLarge);
  assert.ok(r.size <= limit, `${r.size} bytes delivered`);
  // The transfer itself ended: the server sees the connection go.
  const until = Date.now() + 10000;
  while (!endless.closed && Date.now() < until) await sleep(50);
  assert.ok(endless.closed, 'the endless answer is still being sent');
  const grown = (await residentBytes()) - rssBefore;
  console.log(
    `endless answer: ${endless.written} bytes sent, ${r.size} delivered, main process grew ${(grown / 1048576).toFixed(1)} MiB`,
  );
  assert.ok(grown < 64 * 1024 * 1024, `grew by ${grown} bytes`);

  const announced = await fetchAll(`${base}/announced`, { max_bytes: limit });
  assert.equal(announced.error, tooLarge);
  const bad = await app.invoke('http|fetch_send', {
    rid: 81,
    url: `${base}/echo`,
    method: 'GET',
    headers: [],
    body: null,
    max_bytes: -1,
  });
  assert.deepEqual(bad, { ok: false, error: 'http: `max_bytes` must be a positive integer' });
});

test('an answer that cannot be unpacked, or unpacks too far, fails instead of arriving cut short', async () => {
  for (const coding of Object.keys(packed)) {
    const r = await fetchAll(`${base}/packed/${coding}`, { max_bytes: 256 * 1024 * 1024 });
    assert.equal(r.text, undefined, `${coding} arrived as a whole body of ${r.size} bytes`);
    assert.match(String(r.error ?? r.bodyError), /^网络请求失败：/, coding);
  }
});

test('a redirect whose own body does not end fails and the connection is dropped', { timeout: 60000 }, async () => {
  const r = await fetchAll(`${base}/endless-redirect`, { max_bytes: 1024 * 1024 });
  assert.equal(r.error, '网络请求失败：重定向的回答超过了 65536 字节，已停止接收');
  while (!endlessRedirect.closed) await sleep(50);
});

test('a peer that goes quiet before answering or while redirecting ends with the idle deadline', async () => {
  for (const path of ['/quiet', '/quiet-redirect']) {
    const r = await app.page.evaluate(
      (url) =>
        window.__SHELL__.invoke('http|fetch_send', { rid: 82, url, method: 'GET', headers: [], body: null, stall_ms: 700 }).then(
          () => 'answered',
          (/** @type {unknown} */ e) => `rejected: ${e}`,
        ),
      `${base}${path}`,
    );
    assert.equal(r, 'rejected: 网络请求超时：1 秒没有收到任何数据', path);
  }
});

// Every byte restarts the idle deadline: what ends these is the deadline of the wait for the head.
test('an answer whose head or redirect body trickles in ends at its own deadline', { timeout: 60000 }, async () => {
  /** @type {[string, string, Record<string, number>, string][]} */
  const cases = [
    ['/trickle-redirect', 'redirect', { redirect_ms: 1000 }, '网络请求超时：重定向的回答 1 秒内没有收完'],
    ['/trickle-head', 'head', { head_ms: 2000 }, '网络请求超时：等了 2 秒还没有收到回答'],
    // A trickling redirect body is also bounded by the wait for the head, whichever ends first.
    ['/trickle-redirect', 'redirect', { head_ms: 1000 }, '网络请求超时：等了 1 秒还没有收到回答'],
  ];
  for (const [path, name, limits, expected] of cases) {
    const r = await app.page.evaluate(
      (url, limits) =>
        window.__SHELL__.invoke('http|fetch_send', { rid: 83, url, method: 'GET', headers: [], body: null, ...limits }).then(
          () => 'answered',
          (/** @type {unknown} */ e) => `rejected: ${e}`,
        ),
      `${base}${path}`,
      limits,
    );
    assert.equal(r, `rejected: ${expected}`, path);
    // The transfer itself ended: the server sees the connection go.
    while (!trickleClosed[name]) await sleep(50);
  }
});

// The deadline for the head counts from when the body has gone out: an upload that takes longer
// than it completes as long as the peer keeps taking the body; a peer that then says nothing is
// still cut, and one that stops taking the body meets the idle deadline.
test(
  'an upload longer than the deadline for the head completes; a peer silent after or during the body is cut',
  { timeout: 60000 },
  async () => {
    // 16 MiB, the first 4 of them taken over two seconds: the upload lasts well past the deadline.
    const size = 3 * 5_600_000;
    /** @type {[string, string, Record<string, number>, string][]} */
    const cases = [
      ['POST', '/slow-read', { head_ms: 1000 }, `answered ${size}`],
      ['PUT', '/slow-read', { head_ms: 1000 }, `answered ${size}`],
      ['POST', '/quiet', { head_ms: 1000 }, 'rejected: 网络请求超时：等了 1 秒还没有收到回答'],
      ['POST', '/never-read', { head_ms: 500, stall_ms: 1000 }, 'rejected: 网络请求超时：1 秒没有收到任何数据'],
    ];
    for (const [method, path, limits, expected] of cases) {
      const r = await app.page.evaluate(
        async (url, method, size, limits) => {
          const inv = window.__SHELL__.invoke;
          // 'AAAA' is three zero bytes.
          const body = { kind: 'bytes', data: 'A'.repeat((size / 3) * 4) };
          try {
            await inv('http|fetch_send', { rid: 84, url, method, headers: [], body, ...limits });
          } catch (e) {
            return `rejected: ${e}`;
          }
          const chunk = await inv('http|fetch_read_body', { rid: 84 });
          if (!chunk.done) await inv('http|fetch_cancel', { rid: 84 });
          return `answered ${atob(chunk.data)}`;
        },
        `${base}${path}`,
        method,
        size,
        limits,
      );
      assert.equal(r, expected, `${method} ${path}`);
    }
  },
);

test('a request without a limit of its own ends at the default limit', { timeout: 60000 }, async () => {
  const r = await fetchAll(`${base}/long`);
  assert.equal(r.head.status, 200);
  assert.equal(r.bodyError, `网络请求失败：回答超过了这次请求允许的 ${8 * 1024 * 1024} 字节，已停止接收`);
  assert.ok(r.size <= 8 * 1024 * 1024, `${r.size} bytes delivered`);
});
