// Benchmark: how long the copy button takes, from the click to the done message, for a
// 3,000-line article with 20 workspace images and 10 remote images served on 127.0.0.1.
// Run: VELK_BINARY=… node bench-copy.mjs [runs]
import { deflateSync } from 'node:zlib';
import { launch, makeUser } from './harness.mjs';
import {
  clearStatus,
  copyButton,
  readClipboard,
  recordStatus,
  seedWorkspace,
  startServer,
  statusTexts,
  waitForStatus,
} from './copy-support.mjs';

const RUNS = Number(process.argv[2] ?? 5);

/** @param {Uint8Array} buf */
function crc32(buf) {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

/**
 * @param {string} type
 * @param {Buffer} data
 */
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}

/**
 * A noisy RGB PNG (hardly compressible, so about w × h × 3 bytes).
 * @param {number} w
 * @param {number} h
 * @param {number} seed
 */
function noisyPng(w, h, seed) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  let x = (seed + 1) >>> 0;
  for (let i = 0; i < raw.length; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    raw[i] = i % (w * 3 + 1) === 0 ? 0 : x >>> 24;
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** @param {string} origin */
function article(origin) {
  const lines = ['# 基准文章', ''];
  let local = 0;
  let remote = 0;
  for (let block = 0; lines.length < 3000; block++) {
    switch (block % 6) {
      case 0:
        lines.push(`## 第 ${block} 节`, '');
        break;
      case 1:
        lines.push(`这一段讲第 ${block} 件事，有 **加粗**、*斜体*、\`行内代码\` 和 [链接](https://example.com/${block})。`, '');
        break;
      case 2:
        lines.push('- 第一项', '- 第二项，稍长一些的文字', '- 第三项', '');
        break;
      case 3:
        lines.push('```js', `function f${block}(x) {`, '  return x * 2;', '}', '```', '');
        break;
      case 4:
        lines.push('> 引用一句话', '');
        break;
      case 5:
        if (local < 20 && block % 2 === 1) lines.push(`![本地图](images/local-${local++}.png)`, '');
        else if (remote < 10) lines.push(`![外链图](${origin}/remote-${remote++}.png)`, '');
        else lines.push('1. 一', '2. 二', '');
        break;
    }
  }
  while (local < 20) lines.push(`![本地图](images/local-${local++}.png)`, '');
  while (remote < 10) lines.push(`![外链图](${origin}/remote-${remote++}.png)`, '');
  return lines.slice(0, 3000).join('\n') + '\n';
}

/** @type {Record<string, { type: string, body: Buffer }>} */
const routes = {};
for (let i = 0; i < 10; i++) routes[`/remote-${i}.png`] = { type: 'image/png', body: noisyPng(240, 160, 100 + i) };
const server = await startServer(routes);
const user = await makeUser();
/** @type {Record<string, string | Buffer>} */
const files = { '基准.md': article(server.origin) };
for (let i = 0; i < 20; i++) files[`images/local-${i}.png`] = noisyPng(240, 160, i);
await seedWorkspace(user, files);
const md = /** @type {string} */ (files['基准.md']);
console.log(
  `article: ${md.split('\n').length - 1} lines, ${md.length} chars; 20 local images and 10 remote images of ${routes['/remote-0.png'].body.length} bytes each`,
);

const app = await launch(user, { width: 1600, height: 1000 });
try {
  const { page } = app;
  const button = await copyButton(page, 60000);
  await recordStatus(page);
  await button.evaluate((b) => b.addEventListener('click', () => (window.__copyClickAt = performance.now()), { capture: true }));
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    await clearStatus(page);
    await button.click();
    const done = await waitForStatus(page, /^(已复制|复制失败)/, 120000);
    if (!done.text.startsWith('已复制')) throw new Error(`copy failed: ${done.text}`);
    const clickAt = await page.evaluate(() => window.__copyClickAt);
    times.push(done.at - clickAt);
    const steps = (await statusTexts(page)).filter((s) => s.text.startsWith('正在抓取外链图'));
    if (run === 0 && steps.length)
      console.log(
        `first run: first download done after ${(steps[0].at - clickAt).toFixed(0)} ms, last after ${(steps[steps.length - 1].at - clickAt).toFixed(0)} ms`,
      );
    // Let the button come back before the next run.
    await page.waitForFunction((b) => !b.disabled, {}, button);
  }
  // For comparison: the same ten downloads through the shell's HTTP facility alone, three at a time.
  const urls = Object.keys(routes).map((p) => server.origin + p);
  const bridgeMs = await page.evaluate(async (list) => {
    const invoke = window.__SHELL__.invoke;
    const one = async (/** @type {string} */ url, /** @type {number} */ rid) => {
      await invoke('http|fetch_send', { rid, url, method: 'GET', headers: [], body: null });
      for (;;) if ((await invoke('http|fetch_read_body', { rid })).done) return;
    };
    const t0 = performance.now();
    let next = 0;
    const worker = async () => {
      while (next < list.length) {
        const i = next++;
        await one(list[i], 900000 + i);
      }
    };
    await Promise.all([worker(), worker(), worker()]);
    return performance.now() - t0;
  }, urls);
  const html = await readClipboard(app.display, 'text/html');
  console.log(
    `clipboard HTML: ${(html.length / 1024).toFixed(0)} KiB, ${(html.match(/src="data:/g) ?? []).length} inlined images`,
  );
  console.log(`remote downloads in all runs: ${Object.keys(routes).reduce((n, p) => n + server.hits(p), 0)}`);
  console.log(`the 10 remote downloads alone through the HTTP facility: ${bridgeMs.toFixed(0)} ms`);
  console.log(`copy, first run (remote images fetched): ${times[0].toFixed(0)} ms`);
  const warm = times.slice(1).sort((a, b) => a - b);
  if (warm.length) {
    console.log(
      `copy, later runs (images cached), ${warm.length} runs: median ${warm[Math.floor(warm.length / 2)].toFixed(0)} ms, min ${warm[0].toFixed(0)} ms, max ${warm[warm.length - 1].toFixed(0)} ms`,
    );
  }
} finally {
  await app.stop();
  await server.close();
  await user.cleanup();
}
