// Start-up: process start → the workspace shown (the file tree's rows, the editor holding the open
// draft and the preview's article all in the page, at the next frame), beside the floor measured
// in the same run: process start → first contentful paint of a bare web view window of the same
// size showing a one-character page. Also the page's main thread before the workspace shows (the
// long tasks the page recorded from its start), its own milestones (its settings read, the
// workspace's first commit), the embedded page's size and the size of its main script. Runs
// alternate between the two; medians. Prints, asserts nothing. VELK_BARE_WINDOW is the floor's
// binary.
import { spawn } from 'node:child_process';
import { mkdir, readdir, readFile, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { freePort, launch, makeUser, sleep, startSessionBus, startXvfb, waitFor, windowEnv } from './harness.mjs';

const runs = Number(process.env.RUNS ?? 7);
const bare = process.env.VELK_BARE_WINDOW;
const [width, height] = [1440, 900];
// NaN (a milestone an older page does not mark) is left out.
const median = (/** @type {number[]} */ xs) => {
  const kept = xs.filter((x) => !Number.isNaN(x)).sort((a, b) => a - b);
  return kept.length ? kept[Math.floor(kept.length / 2)] : NaN;
};

/**
 * @param {string} dir
 * @returns {Promise<number>}
 */
async function dirSize(dir) {
  let total = 0;
  for (const e of await readdir(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    total += e.isDirectory() ? await dirSize(p) : (await stat(p)).size;
  }
  return total;
}

// Spawn → first contentful paint of the bare window, started with what the application gets: a
// display and a session bus of its own, readied before the clock starts.
async function bareRun() {
  const user = await makeUser();
  const port = await freePort();
  const xvfb = await startXvfb(1600, 1000);
  const bus = await startSessionBus();
  const started = Date.now();
  // Run only when the floor's binary is named.
  const proc = spawn(/** @type {string} */ (bare), [String(width), String(height)], {
    env: windowEnv({ user, display: xvfb.display, busAddress: bus.address, port }),
    stdio: 'ignore',
  });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  try {
    const browser = await waitFor(() => puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null }), {
      timeout: 30000,
      interval: 20,
    });
    const page = await waitFor(async () => (await browser.pages()).find((p) => p.url().startsWith('data:')), { interval: 20 });
    const t = await waitFor(
      () =>
        page.evaluate(() => {
          const paint = performance.getEntriesByName('first-contentful-paint')[0];
          return paint ? [performance.timeOrigin, performance.timeOrigin + paint.startTime] : 0;
        }),
      { interval: 20 },
    );
    browser.disconnect();
    return { navigation: t[0] - started, paint: t[1] - started };
  } finally {
    proc.kill('SIGKILL');
    await exited;
    await bus.stop();
    try {
      if (xvfb.proc.pid) process.kill(-xvfb.proc.pid, 'SIGKILL');
    } catch {
      /* already gone */
    }
    await user.cleanup();
  }
}

// Spawn → the workspace shown: the tree's rows, the open draft's text in the editor and its article
// in the preview, at the next frame.
async function appRun() {
  const user = await makeUser();
  const vault = path.join(user.root, 'vault');
  await mkdir(path.join(vault, 'notes'), { recursive: true });
  for (let i = 0; i < 20; i++) await writeFile(path.join(vault, 'notes', `draft ${i}.md`), `# 草稿 ${i}\n\n正文 text ${i}\n`);
  await user.seedVault(vault);
  const app = await launch(user);
  // The clock starts at the spawn: the display and bus the harness readies before it are not the
  // application's start-up.
  const started = app.spawnedAt;
  try {
    const shown = await waitFor(
      () =>
        app.page.evaluate(() => {
          const painted = ['.file-tree .tree-row', '.cm-content .cm-line', '.preview-side .check-body > *'];
          if (!painted.every((s) => document.querySelector(s))) return 0;
          return new Promise((r) => requestAnimationFrame(() => r(performance.timeOrigin + performance.now())));
        }),
      { interval: 10, what: 'the workspace' },
    );
    // The page's tasks of 50 ms or more from its start (the page keeps them for an observer that
    // asks for those before it), the part of each before the workspace showed: the main thread
    // busy in them, and the longest.
    const long = await app.page.evaluate(
      (shownAt) =>
        new Promise((resolve) => {
          /** @type {[number, number][]} */
          const tasks = [];
          const observer = new PerformanceObserver((list) => {
            for (const e of list.getEntries()) tasks.push([e.startTime, e.startTime + e.duration]);
          });
          observer.observe({ type: 'longtask', buffered: true });
          // The buffered entries come in the observer's first callback, a task later.
          setTimeout(() => {
            observer.disconnect();
            const until = shownAt - performance.timeOrigin;
            const parts = tasks.filter(([from]) => from < until).map(([from, to]) => Math.min(to, until) - from);
            resolve({ busy: parts.reduce((a, b) => a + b, 0), longest: Math.max(0, ...parts), count: parts.length });
          }, 50);
        }),
      shown,
    );
    const m = await app.page.evaluate(() => {
      const nav = /** @type {PerformanceNavigationTiming} */ (performance.getEntriesByType('navigation')[0]);
      const paint = performance.getEntriesByName('first-contentful-paint')[0];
      const mark = (/** @type {string} */ name) => performance.getEntriesByName(name, 'mark')[0]?.startTime ?? null;
      return {
        origin: performance.timeOrigin,
        script: nav.domContentLoadedEventStart,
        paint: paint?.startTime ?? NaN,
        settings: mark('velk:settings-read'),
        committed: mark('velk:workspace-committed'),
      };
    });
    return {
      shown: shown - started,
      busy: long.busy,
      longest: long.longest,
      longTasks: long.count,
      navigation: m.origin - started,
      script: m.origin + m.script - started,
      paint: m.origin + m.paint - started,
      // A page without the milestone (an older build) has none: NaN, left out of the medians.
      settings: m.settings === null ? NaN : m.origin + m.settings - started,
      committed: m.committed === null ? NaN : m.origin + m.committed - started,
    };
  } finally {
    await app.stop();
    await user.cleanup();
  }
}

/** @typedef {Awaited<ReturnType<typeof appRun>>} AppRun */

/** @type {Awaited<ReturnType<typeof bareRun>>[]} */
const floors = [];
/** @type {AppRun[]} */
const apps = [];
for (let i = 0; i < runs; i++) {
  if (bare) floors.push(await bareRun());
  apps.push(await appRun());
  await sleep(200);
}

const build = process.env.VELK_BUILD_DIR ?? 'build';
const raw = await dirSize(path.join(build, 'dist'));
const packed = (await stat(path.join(build, 'generated/embedded_assets.bin'))).size;
const shown = median(apps.map((a) => a.shown));
const list = (/** @type {number[]} */ xs) => xs.map((x) => x.toFixed(0)).join(', ');
console.log(`start-up, median of ${runs} runs each, alternating`);
console.log(`process start -> page navigation starts: ${median(apps.map((a) => a.navigation)).toFixed(0)} ms`);
console.log(`process start -> first page script:      ${median(apps.map((a) => a.script)).toFixed(0)} ms`);
console.log(`process start -> first contentful paint: ${median(apps.map((a) => a.paint)).toFixed(0)} ms`);
console.log(`process start -> workspace shown:        ${shown.toFixed(0)} ms   (${list(apps.map((a) => a.shown))})`);
// The page's own stretch, each run's own: its settings (and font) answers, the workspace's first
// commit, and the frame that shows it.
const stretch = (/** @type {keyof AppRun} */ from, /** @type {keyof AppRun} */ to) =>
  median(apps.map((a) => a[to] - a[from])).toFixed(0);
console.log(`first page script -> workspace shown:    ${stretch('script', 'shown')} ms (median of each run's own)`);
console.log(`  first page script -> settings read:      ${stretch('script', 'settings')} ms`);
console.log(`  settings read -> workspace committed:    ${stretch('settings', 'committed')} ms`);
console.log(`  workspace committed -> shown:            ${stretch('committed', 'shown')} ms`);
console.log(
  `page's main thread before the workspace shows: ${median(apps.map((a) => a.busy)).toFixed(0)} ms in tasks of 50 ms or more ` +
    `(${list(apps.map((a) => a.busy))}), ${median(apps.map((a) => a.longTasks))} of them, the longest ${median(apps.map((a) => a.longest)).toFixed(0)} ms`,
);
if (bare) {
  const floor = median(floors.map((f) => f.paint));
  console.log(`bare window's navigation starts:         ${median(floors.map((f) => f.navigation)).toFixed(0)} ms`);
  console.log(`bare window's first paint (the floor):   ${floor.toFixed(0)} ms   (${list(floors.map((f) => f.paint))})`);
  console.log(`workspace shown = ${(shown / floor).toFixed(2)}x the bare window's first paint (aim: under 1.6x)`);
  // Each run beside the floor run just before it: a machine busy with other work slows both.
  const ratios = apps.map((a, i) => a.shown / floors[i].paint);
  console.log(`  run by run: ${median(ratios).toFixed(2)}x (${ratios.map((r) => r.toFixed(2)).join(', ')})`);
}
console.log(`embedded page: ${(raw / 1024).toFixed(1)} KiB raw, ${(packed / 1024).toFixed(1)} KiB brotli-compressed`);
// The script the page runs before its first screen: what is not lazy.
const entry = (await readFile(path.join(build, 'dist/index.html'), 'utf8')).match(
  /<script type="module"[^>]*src="\.\/([^"]+)"/,
)?.[1];
if (entry)
  console.log(`page's main script: ${((await stat(path.join(build, 'dist', entry))).size / 1024).toFixed(1)} KiB (${entry})`);
