// A key typed while a long draft's article still fills the preview, in the real window: the draft
// is opened from the file tree, and one character is typed in its middle AT ms after its preview
// first showed (the fill still going on), for each of those times; a fresh opening for each. For
// each: the time to open (the editor holding the draft, the preview's first screen), the longest
// main-thread task from the keystroke on for WATCH ms, and the longest task of the same span
// opened without a keystroke (the fill's own, the floor). The case "open at start" has the long
// draft remembered as the open one and starts the application with it: the longest task from the
// page's start until 8 s after the editor holds the draft, then for WATCH ms after one character
// typed at the end of its middle line. MBS=5,20 picks the sizes, AT=1000,3000,6000 the times,
// CASES=tree,start the cases. Prints figures and their ratios, asserts nothing.
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { draftOfBytes, seedLongAndShort, seedLongOpen } from './long-draft.mjs';

const MBS = (process.env.MBS ?? '5,20').split(',').map(Number);
const ATS = (process.env.AT ?? '1000,3000,6000').split(',').map(Number);
const WATCH = Number(process.env.WATCH ?? 10000);
const CASES = (process.env.CASES ?? 'tree,start').split(',');
/** ms after the editor holds the draft at start that the start's span runs on. */
const SETTLE = 8000;
const ms = (/** @type {number | null} */ x) => (x === null || Number.isNaN(x) ? 'none' : `${x.toFixed(0)} ms`);

/** @typedef {import('puppeteer-core').Page} Page */

/**
 * Runs in the page, once: notes every main-thread task over 50 ms, as [start, duration], those
 * since the page started included (the engine keeps them until an observer asks).
 */
const noteLongTasks = (/** @type {Page} */ page) =>
  page.evaluate(() => {
    /** @type {[number, number][]} */
    const tasks = [];
    window.velkLongTasks = tasks;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
  });

/** Runs in the page: opens `name` from the file tree; times to the editor holding it and to the preview's first screen. */
const openDraft = (/** @type {Page} */ page, /** @type {string} */ name, /** @type {number} */ length) =>
  page.evaluate(
    (/** @type {string} */ name, /** @type {number} */ length) =>
      new Promise((resolve) => {
        const row = [...document.querySelectorAll('.tree-main')].find((b) => b.querySelector('.tree-name')?.textContent === name);
        if (!row) throw new Error(`no row ${name} in the file tree`);
        const t0 = performance.now();
        /** @type {number | null} */
        let editor = null;
        row.click();
        const tick = () => {
          const now = performance.now();
          const v = window.velkEditor.view();
          if (editor === null && v && v.state.doc.length >= length) editor = now - t0;
          const head = document.querySelector('.preview-side .head-title');
          if (editor !== null && head?.textContent.includes('很长的草稿') && document.querySelector('.check-body')?.firstChild) {
            resolve({ editor, preview: now - t0, shownAt: now });
            return;
          }
          if (now - t0 > 170000) resolve({ editor, preview: NaN, shownAt: now });
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    name,
    length,
  );

/** Runs in the page: at page time `at`, types one character at the end of the draft's middle line (or none); gives when. */
const typeAt = (/** @type {Page} */ page, /** @type {number} */ at, /** @type {boolean} */ type) =>
  page.evaluate(
    (/** @type {number} */ at, /** @type {boolean} */ type) =>
      new Promise((resolve) => {
        setTimeout(
          () => {
            const v = window.velkEditor.view();
            const line = v.state.doc.line(Math.floor(v.state.doc.lines / 2));
            const t = performance.now();
            if (type)
              v.dispatch({
                changes: { from: line.to, insert: '字' },
                selection: { anchor: line.to + 1 },
                userEvent: 'input.type',
              });
            resolve(t);
          },
          Math.max(0, at - performance.now()),
        );
      }),
    at,
    type,
  );

/** The longest task over 50 ms that ended after `from` and started before `to` (0: none). */
const longestTask = (/** @type {Page} */ page, /** @type {number} */ from, /** @type {number} */ to) =>
  page.evaluate(
    (/** @type {number} */ from, /** @type {number} */ to) =>
      Math.max(
        0,
        .../** @type {[number, number][]} */ (window.velkLongTasks).filter(([s, d]) => s + d > from && s < to).map(([, d]) => d),
      ),
    from,
    to,
  );

/**
 * Opens the long draft from the file tree, once with nothing typed and once for each of ATS.
 * @param {string} text
 */
async function fromTree(text) {
  const user = await makeUser();
  await seedLongAndShort(user, { name: 'big.md', text }, { name: 'small.md', text: '# 小稿\n\n一段。\n' });
  const app = await launch(user, { width: 1440, height: 900 });
  const { page } = app;
  try {
    await waitFor(() => page.evaluate(() => document.querySelector('.tb-doc-name')?.textContent === 'small'), {
      what: 'the small draft open',
      timeout: 120000,
    });
    await noteLongTasks(page);
    // The floor first: the same span after opening with nothing typed.
    let floor = 0;
    for (const at of [null, ...ATS]) {
      await sleep(1000);
      const open = await openDraft(page, 'big', text.length);
      const keyAt = await typeAt(page, open.shownAt + (at ?? 0), at !== null);
      await sleep(WATCH);
      const now = await page.evaluate(() => performance.now());
      const task = await longestTask(page, keyAt, now);
      const filling = await page.evaluate(() => !!document.querySelector('.check-body [data-preview-deferred]'));
      const what = at === null ? 'nothing typed (floor)' : `a key typed ${at} ms after the preview showed`;
      console.log(
        `${what}: open -> editor ${ms(open.editor)}, -> preview ${ms(open.preview)}; ` +
          `longest task in the ${WATCH} ms after ${at === null ? 'it showed' : 'the key'} ${ms(task)}` +
          (filling ? ' (the fill still going on at the end)' : ''),
      );
      if (at === null) floor = task;
      else console.log(`  ratio to the floor: ${(task / Math.max(50, floor)).toFixed(2)}x`);
      // Away to the small draft, so that the next opening fills anew; its own save settles meanwhile.
      // Its row is in the tree the big draft was just opened from.
      await page.evaluate(() =>
        /** @type {HTMLElement} */ (
          [...document.querySelectorAll('.tree-main')].find((b) => b.querySelector('.tree-name')?.textContent === 'small')
        ).click(),
      );
      await sleep(3000);
    }
  } finally {
    await app.stop();
    await user.cleanup();
  }
}

/** Runs in the page: its time once the editor holds `length` characters, else 0. */
const heldAt = (/** @type {Page} */ page, /** @type {number} */ length) =>
  page.evaluate((/** @type {number} */ length) => {
    const v = window.velkEditor?.view();
    return v && v.state.doc.length >= length ? performance.now() : 0;
  }, length);

/**
 * Starts the application with the long draft as the open one: the longest task from the page's
 * start until SETTLE ms after the editor holds it, then for WATCH ms after one key.
 * @param {number} mb
 * @param {string} text
 */
async function atStart(mb, text) {
  const user = await makeUser();
  await seedLongOpen(user, { name: 'big.md', text }, { name: 'small.md', text: '# 小稿\n\n一段。\n' });
  const app = await launch(user, { width: 1440, height: 900 });
  const { page } = app;
  try {
    await noteLongTasks(page);
    const held = await waitFor(() => heldAt(page, text.length), { what: 'the long draft in the editor', timeout: 170000 });
    await sleep(SETTLE);
    const settled = await page.evaluate(() => performance.now());
    const startTask = await longestTask(page, 0, settled);
    const filling = await page.evaluate(() => !!document.querySelector('.check-body [data-preview-deferred]'));
    console.log(
      `\n${mb} MB draft open at start: editor holds it at ${ms(held)} of the page's time; ` +
        `longest task until ${SETTLE} ms after that ${ms(startTask)}` +
        (filling ? ' (the fill still going on at the end)' : ''),
    );
    const keyAt = await typeAt(page, 0, true);
    await sleep(WATCH);
    const now = await page.evaluate(() => performance.now());
    console.log(
      `  a key at the end of the middle line: longest task in the ${WATCH} ms after it ${ms(await longestTask(page, keyAt, now))}`,
    );
  } finally {
    await app.stop();
    await user.cleanup();
  }
}

for (const mb of MBS) {
  const text = draftOfBytes(`很长的草稿 ${mb} MB`, mb * 1024 * 1024);
  console.log(`\n${mb} MB draft: ${text.split('\n').length - 1} lines, ${text.length} characters`);
  if (CASES.includes('tree')) await fromTree(text);
  if (CASES.includes('start')) await atStart(mb, text);
}
