// What following the disk costs the page in the real window, in workspaces of 50 and 8,000 drafts:
// after each autosave (typing, then a pause: the save, the watcher's echo of it and what the
// page does about it) the longest main-thread task and the page's busy time; then, in the large
// workspace, another program renaming, moving and deleting a folder of 1,000 drafts and an agent
// writing 50 files: the longest task, the busy time and when the page was done. Tasks are timed
// by a probe that wakes every few milliseconds: how late it wakes is a task that held the thread.
// It lets the thread go idle between its turns; a probe that kept the thread busy all the time
// (a message handed to itself over and over) met tasks of 50 to 250 ms every second or so in an
// idle page, which the page's own long-task records do not show without it. The long tasks the
// page recorded (over 50 ms) are counted beside. Prints figures and their ratios, asserts nothing.
import { mkdir, rename, rm, writeFile, utimes } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';

/** @typedef {import('puppeteer-core').Page} Page */

const RUNS = Number(process.env.RUNS ?? 5);
const SIZES = (process.env.SIZES ?? '50,8000').split(',').map(Number);
const BIG_FOLDER = Number(process.env.BIG_FOLDER ?? 1000);
const AGENT_FILES = Number(process.env.AGENT_FILES ?? 50);
const WINDOW_MS = Number(process.env.WINDOW_MS ?? 3000);
const OPS_WINDOW_MS = Number(process.env.OPS_WINDOW_MS ?? 10000);
const median = (/** @type {number[]} */ xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (/** @type {number} */ x) => `${x.toFixed(1).padStart(7)} ms`;

/**
 * A workspace of `drafts` drafts: open.md at the root (the newest, so the one open), a folder
 * "big" of BIG_FOLDER drafts when there are enough, the rest in folders of 250.
 * @param {string} root
 * @param {number} drafts
 */
async function makeWorkspace(root, drafts) {
  await mkdir(root, { recursive: true });
  const old = new Date(Date.now() - 60_000);
  const write = async (/** @type {string} */ rel, /** @type {string} */ text) => {
    const file = path.join(root, rel);
    await writeFile(file, text);
    await utimes(file, old, old);
  };
  let left = drafts - 1;
  const big = left >= BIG_FOLDER * 2 ? BIG_FOLDER : 0;
  if (big) {
    await mkdir(path.join(root, 'big'));
    for (let i = 0; i < big; i++) await write(`big/稿${i}.md`, `# 大文件夹 ${i}\n\n一段。\n`);
    left -= big;
  }
  for (let f = 0; left > 0; f++) {
    const folder = `f${String(f).padStart(2, '0')}`;
    await mkdir(path.join(root, folder));
    for (let i = 0; i < 250 && left > 0; i++, left--) await write(`${folder}/稿${i}.md`, `# ${folder} ${i}\n\n一段。\n`);
  }
  await writeFile(path.join(root, 'open.md'), '# 正在写\n\n第一段。\n');
}

/**
 * Runs in the page, once: the probe, noting every turn it came over 2 ms late as [start, lateness]
 * (a task is under-counted by at most the probe's period), and the page's long-task records.
 * @param {Page} page
 */
function startProbe(page) {
  return page.evaluate(() => {
    /** @type {[number, number][]} */
    const gaps = [];
    window.velkGaps = gaps;
    const PERIOD = 4;
    let last = performance.now();
    const turn = () => {
      const now = performance.now();
      if (now - last - PERIOD > 2) gaps.push([last + PERIOD, now - last - PERIOD]);
      last = now;
      setTimeout(turn, PERIOD);
    };
    setTimeout(turn, PERIOD);
    /** @type {[number, number][]} */
    const longTasks = [];
    window.velkLongTasks = longTasks;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longTasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask' });
    // Every message the page sends over the bridge, as [time, whether it asks vault_tree for
    // the whole workspace]: the bridge object itself cannot be wrapped.
    /** @type {[number, boolean][]} */
    const calls = [];
    window.velkCalls = calls;
    const transport = qt.webChannelTransport;
    const send = transport.send;
    transport.send = function (/** @type {string} */ message) {
      const text = String(message);
      calls.push([performance.now(), text.includes('vault_tree') && !text.includes('path')]);
      return send.call(this, message);
    };
  });
}

/**
 * The probe's gaps from `from` for `span` ms: the longest, their sum, and when the last one ended (from `from`).
 * @param {Page} page
 * @param {number} from
 * @param {number} span
 */
function gapsIn(page, from, span) {
  return page.evaluate(
    (/** @type {number} */ from, /** @type {number} */ span) => {
      const gaps = /** @type {[number, number][]} */ (window.velkGaps).filter(([at]) => at >= from && at < from + span);
      const calls = /** @type {[number, boolean][]} */ (window.velkCalls).filter(([at]) => at >= from && at < from + span);
      const longTasks = /** @type {[number, number][]} */ (window.velkLongTasks).filter(([at]) => at >= from && at < from + span);
      return {
        longTasks: longTasks.length,
        longestRecorded: Math.max(0, ...longTasks.map(([, d]) => d)),
        calls: calls.length,
        wholeListings: calls.filter(([, whole]) => whole).length,
        longest: Math.max(0, ...gaps.map(([, d]) => d)),
        busy: gaps.reduce((sum, [, d]) => sum + d, 0),
        doneAt: gaps.length ? Math.max(...gaps.map(([at, d]) => at + d)) - from : 0,
        // The page's last call to the native side: when it had read all it wanted.
        lastCallAt: calls.length ? Math.max(...calls.map(([at]) => at)) - from : 0,
      };
    },
    from,
    span,
  );
}

/**
 * Runs in the page: types a burst into the open draft and gives the time of its last key.
 * @param {Page} page
 */
function typeBurst(page, keys = 20, gap = 60) {
  return page.evaluate(
    (/** @type {number} */ keys, /** @type {number} */ gap) =>
      new Promise((resolve) => {
        const v = window.velkEditor.view();
        let typed = 0;
        const key = () => {
          const at = v.state.doc.length;
          v.dispatch({ changes: { from: at, insert: '字' }, selection: { anchor: at + 1 }, userEvent: 'input.type' });
          if (++typed < keys) setTimeout(key, gap);
          else resolve(performance.now());
        };
        key();
      }),
    keys,
    gap,
  );
}

/** @typedef {Awaited<ReturnType<typeof gapsIn>>} Gaps */

const now = (/** @type {Page} */ page) => page.evaluate(() => performance.now());

/** @param {number} drafts */
async function openWorkspace(drafts) {
  const user = await makeUser();
  const vault = path.join(user.root, 'vault');
  await makeWorkspace(vault, drafts);
  await user.seedVault(vault);
  const app = await launch(user, { width: 1440, height: 900 });
  await waitFor(() => app.page.evaluate(() => document.querySelector('.tb-doc-name')?.textContent === 'open'), {
    what: 'the open draft',
    timeout: 300000,
  });
  await startProbe(app.page);
  await sleep(2000);
  return { user, app, vault };
}

/**
 * The autosave after a typing pause, RUNS times: median longest task and busy time after it.
 * @param {Page} page
 */
async function saveEcho(page) {
  /** @type {Gaps[]} */
  const each = [];
  for (let i = 0; i < RUNS; i++) {
    const lastKey = await typeBurst(page);
    // The autosave goes out 600 ms after the last key; the window starts just before it.
    await sleep(550 + WINDOW_MS + 300);
    each.push(await gapsIn(page, lastKey + 550, WINDOW_MS));
  }
  const mid = (/** @type {keyof Gaps} */ key) => median(each.map((e) => e[key]));
  return {
    longest: mid('longest'),
    busy: mid('busy'),
    calls: mid('calls'),
    wholeListings: mid('wholeListings'),
    longTasks: mid('longTasks'),
    longestRecorded: mid('longestRecorded'),
  };
}

/**
 * One change made by another program: the page's longest task, busy time and when it was done.
 * @param {Page} page
 * @param {() => Promise<unknown>} change
 */
async function outsideChange(page, change) {
  const from = await now(page);
  await change();
  await sleep(OPS_WINDOW_MS);
  return gapsIn(page, from, OPS_WINDOW_MS);
}

/**
 * @param {Page} page
 * @param {string} vault
 */
async function folderOps(page, vault) {
  /** @type {[string, Gaps][]} */
  const rows = [];
  const big = path.join(vault, 'big');
  rows.push(['rename a folder of 1,000', await outsideChange(page, () => rename(big, path.join(vault, 'big2')))]);
  rows.push([
    'move it into another folder',
    await outsideChange(page, () => rename(path.join(vault, 'big2'), path.join(vault, 'f00', 'big2'))),
  ]);
  rows.push([
    'delete it',
    await outsideChange(page, () => rm(path.join(vault, 'f00', 'big2'), { recursive: true, force: true })),
  ]);
  rows.push([
    `an agent writes ${AGENT_FILES} files`,
    await outsideChange(page, async () => {
      for (let i = 0; i < AGENT_FILES; i++) {
        const folder = i % 2 ? `f0${i % 5}` : '';
        await writeFile(path.join(vault, folder, `agent-${i}.md`), `# 代理写的 ${i}\n\n${'内容。'.repeat(40)}\n`);
      }
    }),
  ]);
  return rows;
}

/** @type {Record<number, Awaited<ReturnType<typeof saveEcho>>>} */
const echo = {};
/** @type {Awaited<ReturnType<typeof folderOps>> | null} */
let ops = null;
for (const drafts of SIZES) {
  const { user, app, vault } = await openWorkspace(drafts);
  try {
    echo[drafts] = await saveEcho(app.page);
    if (drafts === Math.max(...SIZES)) ops = await folderOps(app.page, vault);
  } finally {
    await app.stop();
    await user.cleanup();
  }
}

const [small, large] = [Math.min(...SIZES), Math.max(...SIZES)];
console.log(`after one autosave (median of ${RUNS}; window of ${WINDOW_MS} ms from the save):`);
for (const drafts of SIZES)
  console.log(
    `  ${String(drafts).padStart(5)} drafts: longest task ${ms(echo[drafts].longest)}, busy ${ms(echo[drafts].busy)}, ` +
      `${echo[drafts].calls} messages, ${echo[drafts].wholeListings} listings of the whole workspace, ` +
      `${echo[drafts].longTasks} long tasks recorded (longest ${echo[drafts].longestRecorded.toFixed(0)} ms)`,
  );
const ratio = (/** @type {number} */ a, /** @type {number} */ b) => (b > 0 ? (a / b).toFixed(2) : a > 0 ? '∞' : '1.00');
console.log(
  `  ratio ${large}/${small}: longest task ${ratio(echo[large].longest, echo[small].longest)}, busy ${ratio(echo[large].busy, echo[small].busy)}` +
    ` (goal: longest within 1.5× and under 50 ms; gaps under 2 ms count as 0)`,
);
if (ops) {
  console.log(`\nchanges made outside, ${large} drafts (budget: no task over 100 ms):`);
  for (const [what, r] of ops)
    console.log(
      `  ${what.padEnd(28)} longest task ${ms(r.longest)} (${(r.longest / 100).toFixed(2)} of budget), busy ${ms(r.busy)}, ` +
        `done after ${ms(r.doneAt)}, last message after ${ms(r.lastCallAt)}, ${r.calls} messages, ${r.wholeListings} whole listings, ` +
        `${r.longTasks} long tasks recorded (longest ${r.longestRecorded.toFixed(0)} ms)`,
    );
}
