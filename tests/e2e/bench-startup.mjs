// Start-up figures: process start → the page's first script, and → the first rendered frame of
// the root; plus the embedded page's size. Prints, asserts nothing.
import { readdir, stat } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, waitFor } from './harness.mjs';

const runs = Number(process.env.RUNS ?? 7);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function dirSize(dir) {
  let total = 0;
  for (const e of await readdir(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    total += e.isDirectory() ? await dirSize(p) : (await stat(p)).size;
  }
  return total;
}

const toScript = [];
const toRoot = [];
for (let i = 0; i < runs; i++) {
  const user = await makeUser();
  const started = Date.now();
  const app = await launch(user);
  await waitFor(() => app.page.evaluate(() => document.getElementById('root')?.childElementCount > 0));
  const t = await app.page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0];
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    return { origin: performance.timeOrigin, script: nav.domContentLoadedEventStart, paint: paint?.startTime ?? NaN };
  });
  toScript.push(t.origin + t.script - started);
  toRoot.push(t.origin + t.paint - started);
  await app.stop();
  await user.cleanup();
}

const build = process.env.VELK_BUILD_DIR ?? 'build';
const raw = await dirSize(path.join(build, 'dist'));
const packed = (await stat(path.join(build, 'generated/embedded_assets.bin'))).size;
console.log(`runs: ${runs}`);
console.log(`process start -> first page script: median ${median(toScript).toFixed(0)} ms (${toScript.map((x) => x.toFixed(0)).join(', ')})`);
console.log(`process start -> first contentful paint: median ${median(toRoot).toFixed(0)} ms`);
console.log(`embedded page: ${(raw / 1024).toFixed(1)} KiB raw, ${(packed / 1024).toFixed(1)} KiB brotli-compressed`);
