// Editor figures in the real window: the time a keystroke takes to update the editor (a
// dispatched transaction, timed in the page), the time to the next frame after it while typing at
// a steady pace, and the time to open a draft; on a 10,000-line draft with its folder's 2,000
// drafts closed and then open in the file tree, on a 50,000-line draft and on a 5 MB draft. The
// floor of each typing figure is the same editor setup alone on the page (no Workspace around it),
// measured in the same run. Each typing run starts once the page is quiet (a long draft's preview
// fills its article in slices after opening; its longest task and frame meanwhile are figures too,
// against the bare editor's longest frame), and the longest frame is told apart from the
// preview's own frames (its article changing, or the render worker's answer arriving). On the
// 5 MB draft, also its autosave: the messages it sends over the bridge, the longest task that sent
// one, and keystrokes typed while it goes out against the same keys in the bare editor. Prints
// figures and their ratios to the floor, asserts nothing.
import { mkdir, writeFile, utimes } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { notePreviewWork } from './preview-work.mjs';

const KEYS = Number(process.env.KEYS ?? 120);
const GAP = Number(process.env.GAP ?? 80);
const TREE_ROWS = Number(process.env.TREE_ROWS ?? 2000);
const SETTLE = Number(process.env.SETTLE ?? 2000);
// The waits for a quiet page stay under the protocol's call timeout (180 s), which a wait in the
// page must not outlive.
const QUIET_CAP = Math.min(170000, Number(process.env.QUIET_CAP ?? 20000));
const OPEN_CAP = Math.min(170000, Number(process.env.OPEN_CAP ?? 60000));
const median = (/** @type {number[]} */ xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (/** @type {number[]} */ xs, /** @type {number} */ p) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (/** @type {number} */ x) => `${x.toFixed(2)} ms`;

/**
 * A draft titled `title` of `lines` lines mixing the blocks the renderer knows.
 * @param {string} title
 * @param {number} lines
 */
function draftOf(title, lines) {
  const out = [`# ${title}`, ''];
  let i = 0;
  while (out.length < lines - 1) {
    i += 1;
    const kind = i % 8;
    if (kind === 0) out.push(`## 第 ${i} 节`, '');
    else if (kind === 3) out.push(`- 列表项 ${i}，带 **加粗** 和 \`代码\``, `- 第二项 ${i}`, '');
    else if (kind === 5) out.push(`> 引用 ${i}：慢慢写，慢慢改。`, '');
    else if (kind === 7) out.push('```js', `const n${i} = ${i} * 2;`, '```', '');
    else out.push(`第 ${i} 段正文，写一点中文内容，也夹着 English words 和链接 [示例](https://example.com/${i})。`, '');
  }
  out.length = lines - 1;
  return out.join('\n') + '\n';
}

/**
 * A draft of at least `bytes` bytes of UTF-8.
 * @param {string} title
 * @param {number} bytes
 */
function draftOfBytes(title, bytes) {
  const probe = draftOf(title, 10000);
  return draftOf(title, Math.ceil((10000 * bytes) / Buffer.byteLength(probe)));
}

// CASES=big5mb (a comma-separated list) runs only those cases.
const only = process.env.CASES ? new Set(process.env.CASES.split(',')) : null;
const drafts = [
  { file: 'big10k.md', name: 'big10k', text: draftOf('一万行的草稿', 10000) },
  { file: 'big50k.md', name: 'big50k', text: draftOf('五万行的草稿', 50000) },
  // Fewer keystrokes: on a busy machine the full count outlives the protocol's call timeout.
  { file: 'big5mb.md', name: 'big5mb', text: draftOfBytes('五兆字节的草稿', 5 * 1024 * 1024), keys: Math.min(KEYS, 30) },
  // Only when asked for by name (CASES=big20mb): its preview alone takes minutes to fill.
  {
    file: 'big20mb.md',
    name: 'big20mb',
    text: draftOfBytes('二十兆字节的草稿', 20 * 1024 * 1024),
    keys: Math.min(KEYS, 30),
    asked: true,
  },
].filter((d) => (only ? only.has(d.name) : !d.asked));

const user = await makeUser();
const vault = path.join(user.root, 'vault');
await mkdir(path.join(vault, 'many'), { recursive: true });
for (const d of drafts) await writeFile(path.join(vault, d.file), d.text);
await writeFile(path.join(vault, 'small.md'), '# 小稿\n\n一段。\n');
// The small draft is the latest, so it is the one open at start: every other file is dated a
// minute back (files written in the same second would otherwise tie with it).
const old = new Date(Date.now() - 60_000);
for (let i = 0; i < TREE_ROWS; i++) {
  const file = path.join(vault, 'many', `稿${String(i).padStart(4, '0')}.md`);
  await writeFile(file, `# 第 ${i} 篇\n\n一段。\n`);
  await utimes(file, old, old);
}
for (const d of drafts) await utimes(path.join(vault, d.file), old, old);
await user.seedVault(vault);

/** @typedef {import('puppeteer-core').Page} Page */

/**
 * Runs in the page, once: notes every main-thread task over 50 ms, as [start, duration], and the
 * time and length of every message the page sends over the bridge's channel, so that a long task
 * is known to be the one that sent a call.
 * @param {Page} page
 */
function noteLongTasks(page) {
  return page.evaluate(() => {
    /** @type {[number, number][]} */
    const tasks = [];
    window.velkLongTasks = tasks;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tasks.push([e.startTime, e.duration]);
    }).observe({ entryTypes: ['longtask'] });
    /** @type {[number, number][]} */
    const sends = [];
    window.velkSends = sends;
    const transport = qt.webChannelTransport;
    const send = transport.send;
    transport.send = function (/** @type {string} */ message) {
      sends.push([performance.now(), message.length]);
      return send.call(this, message);
    };
  });
}

/**
 * Runs in the page: a burst of `before` keystrokes at the typing pace, a pause of `pause` ms (the
 * autosave goes out 600 ms after the last key), then `after` more keystrokes, each timed to the
 * frame that shows it. Gives those times, and from 550 ms after the burst's last key until typing
 * resumes (or `pause` ends), the autosave's: the messages it sent, the longest task that sent one
 * of them (a task over 50 ms, else none), and the longest gap between frames the preview did not
 * work in.
 * @param {Page} page
 * @param {boolean} bare
 * @param {{ before: number, pause: number, after: number }} counts
 */
function typeAroundSave(page, bare, { before, pause, after }) {
  return page.evaluate(
    (
      /** @type {number} */ before,
      /** @type {number} */ pause,
      /** @type {number} */ after,
      /** @type {number} */ gap,
      /** @type {boolean} */ bare,
    ) =>
      new Promise((resolve) => {
        const live = window.velkEditor.view();
        const v = bare ? window.velkEditor.mountBare(live.state.doc.toString()) : live;
        const line = v.state.doc.line(Math.floor(v.state.doc.lines / 3));
        v.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
        /** @type {number[]} */
        const toFrame = [];
        let lastKey = 0;
        let resumed = 0;
        let lastFrame = 0;
        let worstGap = 0;
        let done = false;
        const previewWorkedIn = window.velkPreviewWorkedIn ?? (() => false);
        const watch = (/** @type {number} */ now) => {
          // Frames from 550 ms after the burst until typing resumes, but for the preview's own.
          const quietSince = lastKey + 550;
          if (lastFrame > quietSince && (!resumed || now <= resumed) && !previewWorkedIn(lastFrame, now))
            worstGap = Math.max(worstGap, now - lastFrame);
          lastFrame = now;
          if (!done) requestAnimationFrame(watch);
        };
        const key = (/** @type {(t0: number) => void} */ then) => {
          const at = v.state.selection.main.head;
          const t0 = performance.now();
          v.dispatch({ changes: { from: at, insert: '字' }, selection: { anchor: at + 1 }, userEvent: 'input.type' });
          requestAnimationFrame(() => toFrame.push(performance.now() - t0));
          then(t0);
        };
        const finish = () => {
          const end = resumed || lastKey + pause;
          const sends = /** @type {[number, number][]} */ (window.velkSends).filter(([at]) => at >= lastKey + 550 && at < end);
          const sent = (/** @type {[number, number]} */ [start, duration]) =>
            sends.some(([at]) => at >= start && at <= start + duration);
          const tasks = /** @type {[number, number][]} */ (window.velkLongTasks).filter(sent);
          setTimeout(() => {
            done = true;
            if (bare) window.velkEditor.unmountBare();
            resolve({
              afterPause: toFrame.slice(before),
              longestTask: Math.max(0, ...tasks.map(([, d]) => d)),
              messages: sends.length,
              sentOver: sends.length ? sends[sends.length - 1][0] - sends[0][0] : 0,
              largest: Math.max(0, ...sends.map(([, n]) => n)),
              worstGap,
            });
          }, 1000);
        };
        let typed = 0;
        const burst = () =>
          key((t0) => {
            typed += 1;
            lastKey = t0;
            if (typed < before) setTimeout(burst, gap);
            else setTimeout(resume, pause);
          });
        const resume = () => {
          resumed = after ? performance.now() : 0;
          let left = after;
          const more = () => key(() => (--left > 0 ? setTimeout(more, gap) : setTimeout(finish, gap)));
          if (left) more();
          else finish();
        };
        requestAnimationFrame(watch);
        setTimeout(burst, 300);
      }),
    before,
    pause,
    after,
    GAP,
    bare,
  );
}

/**
 * Runs in the page: resolves once the preview's article reaches line `lastLine` of the draft (0: at
 * once) and no frame has taken over 50 ms for a second after that, with the time it took (null past
 * `cap`), when that was in the page's time, and the longest frame until then.
 * @param {Page} page
 */
function waitQuiet(page, lastLine = 0, cap = 150000) {
  return page.evaluate(
    (/** @type {number} */ lastLine, /** @type {number} */ cap) =>
      new Promise((resolve) => {
        const t0 = performance.now();
        let last = t0;
        let calm = t0;
        let worst = 0;
        let whole = lastLine === 0;
        let looked = 0;
        // The last line mark of the article, read from its last group when it has groups: a search
        // of tens of thousands of elements would cost frames of its own.
        const lastMark = () => {
          const body = document.querySelector('.check-body');
          const end = body?.hasAttribute('data-preview-grouped') ? body.lastElementChild : body;
          const marks = end ? end.querySelectorAll('[data-line]') : [];
          return marks.length ? Number(marks[marks.length - 1].getAttribute('data-line')) : -1;
        };
        const tick = (/** @type {number} */ now) => {
          if (!whole && now - looked > 250) {
            looked = now;
            whole = lastMark() >= lastLine;
          }
          if (!whole) calm = now;
          if (now - last > 50) calm = now;
          if (!whole || now - calm < 1000) worst = Math.max(worst, now - last);
          last = now;
          if (whole && now - calm >= 1000) resolve({ took: calm - t0, at: calm, worst });
          // NaN would cross from the page as null anyway.
          else if (now - t0 > cap) resolve({ took: null, at: now, worst });
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    lastLine,
    cap,
  );
}

/**
 * Runs in the page: opens the draft from the file tree; times to the editor holding it and to the preview showing it.
 * @param {Page} page
 * @param {{ name: string, text: string }} d
 */
function openDraft(page, d) {
  return page.evaluate(
    (/** @type {string} */ name, /** @type {number} */ length, /** @type {string} */ title) =>
      new Promise((resolve) => {
        const row = [...document.querySelectorAll('.tree-main')].find((b) => b.querySelector('.tree-name')?.textContent === name);
        if (!row) throw new Error(`no row ${name} in the file tree`);
        const t0 = performance.now();
        /** @type {number | null} */
        let editor = null;
        let worst = 0;
        let last = t0;
        row.click();
        const tick = () => {
          const now = performance.now();
          worst = Math.max(worst, now - last);
          last = now;
          // The page's script policy forbids eval, so the editor is reached through its seam by name.
          const v = window.velkEditor.view();
          if (editor === null && v && v.state.doc.length === length) editor = now - t0;
          // The pane's head shows the article's title; the article below it drops that heading.
          const head = document.querySelector('.preview-side .head-title');
          if (editor !== null && head && head.textContent.includes(title) && document.querySelector('.check-body')?.firstChild) {
            resolve({ editor, preview: now - t0, worst, shownAt: now });
            return;
          }
          if (now - t0 > 170000) resolve({ editor, preview: NaN, worst });
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    d.name,
    d.text.length,
    d.text.slice(2, d.text.indexOf('\n')),
  );
}

/**
 * Runs in the page: keystrokes in the middle of the draft at a steady typing pace (one every GAP
 * ms), each timed around its transaction and to the frame that shows it, and the longest gap
 * between frames from the first keystroke until SETTLE ms after the last (the work a pause in
 * typing sets off counts too). `bare` types into the bare editor instead of the Workspace's.
 * @param {Page} page
 * @param {boolean} bare
 * @param {number} [keys]
 * @returns {Promise<Keys>}
 */
function typeKeys(page, bare, keys = KEYS) {
  return page.evaluate(
    (/** @type {number} */ count, /** @type {number} */ gap, /** @type {number} */ settle, /** @type {boolean} */ bare) =>
      new Promise((resolve) => {
        const live = window.velkEditor.view();
        const v = bare ? window.velkEditor.mountBare(live.state.doc.toString()) : live;
        const line = v.state.doc.line(Math.floor(v.state.doc.lines / 2));
        v.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
        /** @type {number[]} */
        const dispatch = [];
        /** @type {number[]} */
        const toFrame = [];
        let sent = 0;
        let watching = false;
        let lastFrame = 0;
        let worstGap = 0;
        let worstOwnGap = 0;
        let worstPreviewGap = 0;
        const previewWorkedIn = window.velkPreviewWorkedIn ?? (() => false);
        const watch = (/** @type {number} */ now) => {
          if (!watching) return;
          const gap = now - lastFrame;
          worstGap = Math.max(worstGap, gap);
          // A frame in which the preview worked is the preview's.
          if (previewWorkedIn(lastFrame, now)) worstPreviewGap = Math.max(worstPreviewGap, gap);
          else worstOwnGap = Math.max(worstOwnGap, gap);
          lastFrame = now;
          requestAnimationFrame(watch);
        };
        const finish = () => {
          setTimeout(() => {
            watching = false;
            if (bare) window.velkEditor.unmountBare();
            resolve({ dispatch, toFrame, worstGap, worstOwnGap, worstPreviewGap });
          }, settle);
        };
        const step = () => {
          const at = v.state.selection.main.head;
          const t0 = performance.now();
          if (!watching) {
            watching = true;
            lastFrame = t0;
            requestAnimationFrame(watch);
          }
          v.dispatch({ changes: { from: at, insert: '字' }, selection: { anchor: at + 1 }, userEvent: 'input.type' });
          dispatch.push(performance.now() - t0);
          requestAnimationFrame(() => {
            toFrame.push(performance.now() - t0);
            if (toFrame.length === count) finish();
          });
          sent += 1;
          if (sent < count) setTimeout(step, Math.max(0, start + sent * gap - performance.now()));
        };
        const start = performance.now() + 300;
        setTimeout(step, 300);
      }),
    keys,
    GAP,
    SETTLE,
    bare,
  );
}

/**
 * What typeKeys gives: each keystroke's time to its frame and around its transaction, and the
 * longest frames.
 * @typedef {{ toFrame: number[], dispatch: number[], worstGap: number, worstOwnGap: number, worstPreviewGap: number }} Keys
 */

const figures = (/** @type {Keys} */ keys) => ({
  median: median(keys.toFrame),
  p90: pct(keys.toFrame, 0.9),
  max: Math.max(...keys.toFrame),
  dispatch: median(keys.dispatch),
  worstGap: keys.worstGap,
  worstOwnGap: keys.worstOwnGap,
  worstPreviewGap: keys.worstPreviewGap,
});
/** @typedef {ReturnType<typeof figures>} Figures */

/**
 * @param {string} what
 * @param {Figures} f
 * @param {Figures} [floor]
 */
const line = (what, f, floor) =>
  console.log(
    `${what}: keystroke -> next frame p50 ${ms(f.median)}, p90 ${ms(f.p90)}, max ${ms(f.max)}; dispatch p50 ${ms(f.dispatch)}; ` +
      `longest frame ${ms(f.worstGap)} (not the preview's ${ms(f.worstOwnGap)}, the preview's ${ms(f.worstPreviewGap)})` +
      (floor
        ? `; ratio to the bare editor p50 ${(f.median / floor.median).toFixed(2)}x, p90 ${(f.p90 / floor.p90).toFixed(2)}x, max ${(f.max / floor.max).toFixed(2)}x, ` +
          `longest frame ${(f.worstGap / floor.worstGap).toFixed(2)}x, not the preview's ${(f.worstOwnGap / floor.worstGap).toFixed(2)}x`
        : ''),
  );

const spawned = Date.now();
const app = await launch(user, { width: 1440, height: 900 });
const { page } = app;
try {
  await waitFor(() => page.evaluate(() => document.querySelector('.tb-doc-name')?.textContent === 'small'), {
    what: 'the small draft open',
    timeout: 600000,
  });
  console.log(`spawn -> workspace with ${TREE_ROWS + drafts.length + 1} drafts shown: ${ms(Date.now() - spawned)}`);
  await sleep(1000);
  console.log(`keystrokes: ${KEYS} per case, one every ${GAP} ms; tree: ${TREE_ROWS} drafts in one folder`);
  await notePreviewWork(page);
  await noteLongTasks(page);
  /** Types once the page is quiet: what opening or the last case set off is over. */
  const typeQuiet = async (/** @type {boolean} */ bare, /** @type {number | undefined} */ keys) => {
    // A preview still filling its article after QUIET_CAP ms is left to go on: typing starts anyway.
    const { took: quiet } = await waitQuiet(page, 0, QUIET_CAP);
    if (quiet === null) console.log(`(typing starts while the page is still busy after ${QUIET_CAP} ms)`);
    return typeKeys(page, bare, keys);
  };

  for (const d of drafts) {
    const open = await openDraft(page, d);
    // The article's last blocks start within the draft's last few lines.
    const filled = await waitQuiet(page, Math.floor(d.text.split('\n').length * 0.99), OPEN_CAP);
    const quiet = filled.took ?? NaN;
    // The main thread's tasks over 50 ms while the article filled, from the preview first shown.
    const fillTasks = await page.evaluate(
      (/** @type {number} */ from, /** @type {number} */ to) =>
        /** @type {[number, number][]} */ (window.velkLongTasks)
          .filter(([start]) => start >= from && start <= to)
          .map(([, d]) => d),
      open.shownAt,
      filled.at,
    );
    console.log(
      `\n${d.name}: ${d.text.split('\n').length - 1} lines, ${d.text.length} characters, ${(Buffer.byteLength(d.text) / 1048576).toFixed(1)} MB`,
    );
    console.log(
      `open from the file tree -> editor holds it ${ms(open.editor)}; -> preview rendered ${ms(open.preview)}; longest frame ${ms(open.worst)}; ` +
        (Number.isNaN(quiet)
          ? `the preview's article not filled and quiet after ${OPEN_CAP} ms`
          : `then the page quiet (the preview's article filled) ${ms(quiet)} later`),
    );
    // The floor is typed before and after the Workspace's cases and pooled, so that a change in
    // the machine's load during the case weighs on both sides alike.
    const floorKeys = [await typeQuiet(true, d.keys)];
    const closedKeys = [await typeQuiet(false, d.keys)];
    let shown = null;
    if (d.name === 'big10k') {
      // The same keystrokes with the folder's rows shown in the tree, then closed again: the
      // closed figure pools both sides of the shown one.
      await page.evaluate(() => {
        const folder = [...document.querySelectorAll('.tree-main')].find((b) => b.textContent.includes('many'));
        if (!folder) throw new Error('no folder many in the file tree');
        folder.click();
      });
      // A long list puts only the rows near the view into the page: the folder counts as shown
      // once it is open.
      await waitFor(() =>
        page.evaluate(() => document.querySelector('.file-tree [data-path="many"]')?.getAttribute('aria-expanded') === 'true'),
      );
      await sleep(1500);
      shown = figures(await typeQuiet(false, d.keys));
      // The same row as just opened.
      await page.evaluate(() =>
        /** @type {HTMLElement} */ (
          [...document.querySelectorAll('.tree-main')].find((b) => b.textContent.includes('many'))
        ).click(),
      );
      await sleep(1500);
      closedKeys.push(await typeQuiet(false, d.keys));
    }
    const pooled = (/** @type {Keys[]} */ runs) =>
      figures({
        toFrame: runs.flatMap((k) => k.toFrame),
        dispatch: runs.flatMap((k) => k.dispatch),
        worstGap: Math.max(...runs.map((k) => k.worstGap)),
        worstOwnGap: Math.max(...runs.map((k) => k.worstOwnGap)),
        worstPreviewGap: Math.max(...runs.map((k) => k.worstPreviewGap)),
      });
    const closed = pooled(closedKeys);
    floorKeys.push(await typeQuiet(true, d.keys));
    const floor = pooled(floorKeys);
    line('bare editor (floor)', floor);
    console.log(
      `while the preview filled: longest task ${ms(Math.max(0, ...fillTasks))} (${fillTasks.length} over 50 ms), ` +
        `longest frame ${ms(filled.worst)}; ratio to the bare editor's longest frame: ` +
        `task ${(Math.max(0, ...fillTasks) / floor.worstGap).toFixed(2)}x, frame ${(filled.worst / floor.worstGap).toFixed(2)}x`,
    );
    line(`workspace, folder of ${TREE_ROWS} closed`, closed, floor);
    if (d.name === 'big5mb') {
      // The autosave of the draft: its longest task with nothing typed meanwhile, and keystrokes
      // typed while it goes out; the floor types the same keys into the bare editor, which saves
      // nothing.
      await waitQuiet(page, 0, QUIET_CAP);
      const alone = await typeAroundSave(page, false, { before: 5, pause: 2500, after: 0 });
      await waitQuiet(page, 0, QUIET_CAP);
      const during = await typeAroundSave(page, false, { before: 5, pause: 620, after: 12 });
      await waitQuiet(page, 0, QUIET_CAP);
      const bare = await typeAroundSave(page, true, { before: 5, pause: 620, after: 12 });
      const worst = (/** @type {number[]} */ xs) => Math.max(...xs);
      console.log(
        `autosave: ${alone.messages} messages over ${ms(alone.sentOver)}, the largest ${(alone.largest / 1048576).toFixed(2)} M characters; ` +
          `longest task that sent one ${ms(alone.longestTask)}, longest frame not the preview's ${ms(alone.worstGap)} (nothing typed); ` +
          `keystrokes typed as it goes out -> next frame p50 ${ms(median(during.afterPause))}, max ${ms(worst(during.afterPause))}; ` +
          `ratio to the bare editor's same keys p50 ${(median(during.afterPause) / median(bare.afterPause)).toFixed(2)}x, ` +
          `max ${(worst(during.afterPause) / worst(bare.afterPause)).toFixed(2)}x; ` +
          `that task / the bare editor's longest keystroke ${(alone.longestTask / worst(bare.afterPause)).toFixed(2)}x`,
      );
    }
    if (shown) {
      line(`workspace, ${TREE_ROWS} rows shown`, shown, floor);
      console.log(
        `rows shown / folder closed: p50 ${(shown.median / closed.median).toFixed(2)}x, p90 ${(shown.p90 / closed.p90).toFixed(2)}x`,
      );
    }
    await sleep(2000);
  }
} finally {
  await app.stop();
  await user.cleanup();
}
