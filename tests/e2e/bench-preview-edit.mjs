// Preview figures for an edit of a very long draft, in the real window: a 5 MB draft is opened and
// left until its article is whole in the pane, then edited in its middle (a character typed
// within a line, then a new line), each edit alone. For each: the time from the keystroke to the
// preview showing the edit (the draft is rendered in the worker), and the longest frame from the
// keystroke until 1.5 s after that, also of those frames in which the preview worked (its pane
// changing, or the worker's answer taken in). The floor is the longest frame of the same page left
// alone for as long, measured just before each edit. Prints figures and ratios, asserts nothing.
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { draftOfBytes, seedLongAndShort } from './long-draft.mjs';
import { notePreviewWork } from './preview-work.mjs';

const MB = Number(process.env.MB ?? 5);
const SETTLED_WAIT = Number(process.env.SETTLED_WAIT ?? 240000);
const ms = (/** @type {number} */ x) => `${x.toFixed(1)} ms`;

const text = draftOfBytes('很长的草稿', MB * 1024 * 1024, '长稿结尾。');
const user = await makeUser();
await seedLongAndShort(user, { name: 'big.md', text }, { name: 'small.md', text: '# 小稿\n\n一段。\n' });

/** @typedef {import('puppeteer-core').Page} Page */

/** Runs in the page: the longest gap between frames over `span` ms. */
const idleFrame = (/** @type {Page} */ page, /** @type {number} */ span) =>
  page.evaluate(
    (/** @type {number} */ span) =>
      new Promise((resolve) => {
        let worst = 0;
        let last = performance.now();
        const t0 = last;
        const tick = (/** @type {number} */ now) => {
          worst = Math.max(worst, now - last);
          last = now;
          if (now - t0 > span) resolve(worst);
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    span,
  );

/** Runs in the page: inserts `insert` after `marker` in the editor; times to the preview showing `shows`, and the longest frames. */
const edit = (
  /** @type {Page} */ page,
  /** @type {string} */ marker,
  /** @type {string} */ insert,
  /** @type {string} */ shows,
) =>
  page.evaluate(
    (/** @type {string} */ marker, /** @type {string} */ insert, /** @type {string} */ shows) =>
      new Promise((resolve) => {
        const v = window.velkEditor.view();
        const at = v.state.doc.toString().indexOf(marker) + marker.length;
        // The article is whole in the pane before any edit.
        const body = /** @type {HTMLElement} */ (document.querySelector('.check-body'));
        // Reading the whole article's text each frame would cost the page more than the edit: the
        // pieces that arrive are looked at instead.
        let seen = false;
        const watcher = new MutationObserver((records) => {
          for (const r of records)
            for (const n of r.addedNodes) if (/** @type {string} */ (n.textContent).includes(shows)) seen = true;
        });
        watcher.observe(body, { childList: true, subtree: true });
        let worst = 0;
        let worstPreview = 0;
        const previewWorkedIn = window.velkPreviewWorkedIn ?? (() => false);
        let last = performance.now();
        /** @type {number | null} */
        let shownAt = null;
        const t0 = performance.now();
        v.dispatch({
          changes: { from: at, insert },
          selection: { anchor: at + insert.length },
          userEvent: 'input.type',
        });
        const tick = (/** @type {number} */ now) => {
          worst = Math.max(worst, now - last);
          // A frame in which the preview worked is the preview's.
          if (previewWorkedIn(last, now)) worstPreview = Math.max(worstPreview, now - last);
          last = now;
          if (shownAt === null && seen) shownAt = now - t0;
          const done = (/** @type {number} */ shown) => {
            watcher.disconnect();
            resolve({ shown, worst, worstPreview });
          };
          if (shownAt !== null && now - t0 > shownAt + 1500) done(shownAt);
          else if (now - t0 > 120000) done(NaN);
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    marker,
    insert,
    shows,
  );

const app = await launch(user, { width: 1440, height: 900 });
const { page } = app;
try {
  await waitFor(() => page.evaluate(() => document.querySelector('.tb-doc-name')?.textContent === 'small'), {
    what: 'the small draft open',
  });
  await notePreviewWork(page);
  await sleep(1000);
  const t0 = Date.now();
  await page.evaluate(() => {
    const row = [...document.querySelectorAll('.tree-main')].find((b) => b.querySelector('.tree-name')?.textContent === 'big');
    if (!row) throw new Error('no row big in the file tree');
    row.click();
  });
  await waitFor(() => page.evaluate(() => document.querySelector('.check-body')?.textContent.includes('长稿结尾。')), {
    what: 'the whole article in the pane',
    timeout: 300000,
    interval: 500,
  });
  const whole = Date.now() - t0;
  let settled = true;
  try {
    await waitFor(() => page.evaluate(() => !document.querySelector('.check-body [data-preview-deferred]')), {
      what: 'the article laid out',
      timeout: SETTLED_WAIT,
      interval: 1000,
    });
  } catch {
    settled = false;
  }
  const laidOut = Date.now() - t0;
  await sleep(3000);
  console.log(
    `draft: ${(Buffer.byteLength(text) / 1048576).toFixed(1)} MB, ${text.split('\n').length - 1} lines, ${text.length} characters`,
  );
  console.log(
    `open -> whole article in the pane ${ms(whole)}; -> laid out ${settled ? ms(laidOut) : `not within ${ms(laidOut)}`}`,
  );
  // A paragraph near the middle, named by its number (unique in the draft).
  const at = text.indexOf('段正文', text.length / 2);
  const probe = text.slice(text.lastIndexOf('第 ', at), at + 3) + '，写一点';
  const cases = [
    ['a character typed within a line', '改', probe + '改'],
    ['a new line', '\n\n新的一段落', '新的一段落'],
  ];
  for (const [what, insert, shows] of cases) {
    const floor = await idleFrame(page, 3000);
    const r = await edit(page, probe, insert, shows);
    console.log(
      `${what}: keystroke -> preview shows it ${ms(r.shown)}; longest frame ${ms(r.worst)} (${(r.worst / floor).toFixed(2)}× floor), ` +
        `the preview's ${ms(r.worstPreview)} (${(r.worstPreview / floor).toFixed(2)}× floor); floor: longest idle frame ${ms(floor)}`,
    );
    await sleep(3000);
  }
} finally {
  await app.stop();
  await user.cleanup();
}
