// vault_load as the page sees it (invoke → resolved value) in the real window, beside its floor:
// the native handler with its reply text (the native benchmark, same workspace, timed right before
// each run) plus one JSON.parse of the payload in the page. Then file_save of a 24 MB byte array: its time beside
// writing 24 MB, and the application's peak resident memory during the call beside the payload.
// Prints, asserts nothing. VELK_BENCH_VAULT is the native benchmark's binary.
import { execFile } from 'node:child_process';
import { readFile, rm, writeFile, mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launch, makeUser } from './harness.mjs';

const run = promisify(execFile);
const runs = Number(process.env.RUNS ?? 5);
const nativeBench = process.env.VELK_BENCH_VAULT;
if (!nativeBench) throw new Error("VELK_BENCH_VAULT names the native benchmark's binary");
const median = (/** @type {number[]} */ xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (/** @type {number} */ ms) => `${ms.toFixed(1).padStart(8)} ms`;

const cases = [
  { drafts: 500, images: 0 },
  { drafts: 2000, images: 0 },
  { drafts: 2000, images: 300 },
  { drafts: 8000, images: 0 },
];

/**
 * @param {number} pid
 * @param {string} field
 */
async function statusKb(pid, field) {
  const text = await readFile(`/proc/${pid}/status`, 'utf8');
  const found = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text);
  if (!found) throw new Error(`no ${field} in /proc/${pid}/status`);
  return Number(found[1]);
}

const user = await makeUser();
const app = await launch(user);
// The DevTools client asks for every response body it could show; that copying is no part of
// what the page sees, and it slows the reply's own request two to three times.
// (The client is the page's own, not part of its typed surface.)
await /** @type {any} */ (app.page)._client().send('Network.disable');
const rows = [];
try {
  for (const c of cases) {
    const ws = await mkdtemp(path.join(tmpdir(), 'velk-bench-ws-'));
    await run(nativeBench, ['--drafts', String(c.drafts), '--images', String(c.images), '--runs', '1', '--keep', ws], {
      maxBuffer: 1 << 20,
    });
    const text = await app.page.evaluate(async (dir) => {
      window.__benchText = JSON.stringify(await window.__SHELL__.invoke('vault_load', { dir })); // warms the page cache
      return window.__benchText.length;
    }, ws);
    // Each run times the native side, then the page, one right after the other, so that a busy
    // machine weighs on the figure and its floor alike.
    /** @type {{ native: number, invoke: number, parse: number, ratio: number }[]} */
    const each = [];
    for (let i = 0; i < runs; i++) {
      const { stdout } = await run(nativeBench, ['--load-only', '--runs', '1', '--keep', ws], { maxBuffer: 1 << 20 });
      const found = /native_load_ms=([\d.]+)/.exec(stdout);
      if (!found) throw new Error(`no native_load_ms in the native benchmark's output: ${stdout}`);
      const native = Number(found[1]);
      const page = await app.page.evaluate(async (dir) => {
        let t0 = performance.now();
        await window.__SHELL__.invoke('vault_load', { dir });
        const invoke = performance.now() - t0;
        t0 = performance.now();
        JSON.parse(window.__benchText);
        return { invoke, parse: performance.now() - t0 };
      }, ws);
      each.push({ native, ...page, ratio: page.invoke / (native + page.parse) });
    }
    await app.page.evaluate(() => (window.__benchText = null));
    const mid = (/** @type {keyof (typeof each)[number]} */ key) => median(each.map((e) => e[key]));
    rows.push({ ...c, native: mid('native'), invoke: mid('invoke'), parse: mid('parse'), ratio: mid('ratio'), mb: text / 1e6 });
    await rm(ws, { recursive: true, force: true });
  }

  // file_save of 24 MB: the byte array is built in the page, as saving a long image does.
  const size = 24 * 1024 * 1024;
  const target = path.join(user.root, 'long.png');
  // The application runs: launch waited for its page.
  const pid = /** @type {number} */ (app.proc.pid);
  const saves = [];
  const peaks = [];
  for (let i = 0; i < Math.min(runs, 3); i++) {
    await app.page.evaluate((size) => {
      const bytes = new Array(size);
      for (let k = 0; k < size; k++) bytes[k] = (k * 2654435761) >>> 24;
      window.__benchBytes = bytes;
    }, size);
    const before = await statusKb(pid, 'VmRSS');
    await writeFile(`/proc/${pid}/clear_refs`, '5'); // resets the peak to the current size
    const ms = await app.page.evaluate(async (target) => {
      const t0 = performance.now();
      await window.__SHELL__.invoke('file_save', { path: target, bytes: window.__benchBytes });
      const t = performance.now() - t0;
      window.__benchBytes = null;
      return t;
    }, target);
    saves.push(ms);
    peaks.push(((await statusKb(pid, 'VmHWM')) - before) * 1024);
  }
  const floorStart = performance.now();
  await writeFile(path.join(user.root, 'floor.bin'), Buffer.alloc(size, 7));
  const floorWrite = performance.now() - floorStart;

  console.log(
    `vault_load through the bridge, median of ${runs} runs; floor = native handler + reply text + one JSON.parse, ` +
      "each run beside its own floor (the ratio is the median of the runs' ratios)",
  );
  for (const r of rows) {
    console.log(
      `${String(r.drafts).padStart(5)} drafts${r.images ? ` + ${r.images} images` : ''}`.padEnd(28) +
        ` invoke ${fmt(r.invoke)}   native ${fmt(r.native)}   JSON.parse ${fmt(r.parse)}   ` +
        `${r.ratio.toFixed(2)}x the floor   (${r.mb.toFixed(1)} MB)`,
    );
  }
  const plain = rows.filter((r) => !r.images);
  const first = plain[0];
  const last = plain[plain.length - 1];
  console.log(
    `growth ${first.drafts} -> ${last.drafts} drafts: invoke ${(last.invoke / first.invoke).toFixed(1)}x, ` +
      `floor ${((last.native + last.parse) / (first.native + first.parse)).toFixed(1)}x, work ${(last.drafts / first.drafts).toFixed(0)}x`,
  );
  const save = median(saves);
  const peak = median(peaks);
  console.log(
    `file_save 24 MB: ${fmt(save)}  (${(save / floorWrite).toFixed(1)}x writing 24 MB, ${fmt(floorWrite)}; aim: under 2 s)`,
  );
  console.log(
    `  native peak memory during the call +${(peak / 1e6).toFixed(0)} MB = ${(peak / size).toFixed(2)}x the payload (aim: under 3x)`,
  );
} finally {
  await app.stop();
  await user.cleanup();
}
