// Edits of long drafts made of real Markdown, in the real window: the draft is the open one at
// start, and after the longest main-thread task from the page's start until SETTLE ms after the
// editor holds it, each step below runs in turn and the longest task from it until the page is
// quiet again is printed (quiet: the preview changed, if the step changes it, and then nothing for
// QUIET ms; at most WATCH ms). Drafts (DRAFTS= picks them):
//   real1, real6, real34  the README and CHANGELOG files of the page's installed packages up to
//                         0.6 MB, once, six times (3.5 MB) and 34 times (20 MB)
//   readmes               all those files once (3.3 MB, their link reference definitions unique)
//   synthetic             the short blocks of long-draft.mjs, 3.5 MB
//   paragraph             one paragraph of 40,000 soft-broken lines in a .txt draft, 3.5 MB
//   titled                the same paragraph after a heading, in a Markdown draft
//   releases              the release notes of the machine's Node.js, up to 3.5 MB (raw-HTML tables
//                         of version links, long lists of commits, link definitions)
//   table                 one raw-HTML table of 500 KB (rows of version links) after a short
//                         paragraph, a row a line
//   files                 the Markdown files FILES= names (comma-separated), each without its first
//                         heading, COPIES= times (6 unless told); each raw tag AS_TEXT= names
//                         (comma-separated, e.g. "<script>") written as text, so that all of it shows
// STEPS= picks the steps by name. PROFILE=1 traces the open and each step and prints what its
// longest task spent its time on (see trace-breakdown.mjs). Prints figures, asserts nothing.
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { draftOfBytes, draftOfFiles, installedReadmes, releaseNotes, seedLongOpen, softParagraph } from './long-draft.mjs';
import { longestTaskBreakdown, TRACE_CATEGORIES } from './trace-breakdown.mjs';

const MB = 1024 * 1024;
const SETTLE = Number(process.env.SETTLE ?? 8000);
const WATCH = Number(process.env.WATCH ?? 30000);
const QUIET = Number(process.env.QUIET ?? 2500);
const ms = (/** @type {number} */ x) => `${x.toFixed(0)} ms`;
const PROFILE = process.env.PROFILE === '1';

/** @typedef {import('puppeteer-core').Page} Page */
/** @typedef {{ name: string, file: string, text: () => string }} Draft */

/** `text` with every one of `tags` written as text: its "<" as "&lt;". */
const asText = (/** @type {string} */ text, /** @type {string[]} */ tags) =>
  tags.reduce((t, tag) => t.split(tag).join('&lt;' + tag.slice(1)), text);

/** @type {Record<string, Draft>} */
const drafts = {
  real1: {
    name: 'real1',
    file: 'big.md',
    text: () => draftOfFiles('很长的草稿 0.6 MB', installedReadmes(), 0.6 * MB, 1),
  },
  real6: {
    name: 'real6',
    file: 'big.md',
    text: () => draftOfFiles('很长的草稿 3.5 MB', installedReadmes(), 0.6 * MB, 6),
  },
  real34: {
    name: 'real34',
    file: 'big.md',
    text: () => draftOfFiles('很长的草稿 20 MB', installedReadmes(), 0.6 * MB, 34),
  },
  readmes: {
    name: 'readmes',
    file: 'big.md',
    text: () => draftOfFiles('很长的草稿', installedReadmes(), Infinity, 1),
  },
  synthetic: {
    name: 'synthetic',
    file: 'big.md',
    text: () => draftOfBytes('很长的草稿 3.5 MB', 3.5 * MB),
  },
  paragraph: {
    name: 'paragraph',
    file: 'big.txt',
    text: () => softParagraph('很长的草稿', 3.5 * MB, 40000),
  },
  titled: {
    name: 'titled',
    file: 'big.md',
    text: () => '# ' + softParagraph('很长的草稿', 3.5 * MB, 40000).replace('\n', '\n\n'),
  },
  releases: {
    name: 'releases',
    file: 'big.md',
    text: () => draftOfFiles('很长的草稿', releaseNotes(), 3.5 * MB, 1),
  },
  table: {
    name: 'table',
    file: 'big.md',
    text: () => `# 很长的表\n\n一段。\n\n${htmlTable(500 * 1024)}\n`,
  },
  files: {
    name: 'files',
    file: 'big.md',
    text: () =>
      asText(
        draftOfFiles(
          '很长的草稿',
          (process.env.FILES ?? '').split(',').filter(Boolean),
          Infinity,
          Number(process.env.COPIES ?? 6),
        ),
        (process.env.AS_TEXT ?? '').split(',').filter(Boolean),
      ),
  },
};

/** A raw-HTML table of about `bytes` bytes, a row of a version link and its date a line. */
function htmlTable(/** @type {number} */ bytes) {
  const rows = ['<table>', '<tbody>'];
  for (let i = 0, size = 0; size < bytes; i++) {
    const v = `v${Math.floor(i / 100)}.${i % 100}.0`;
    const row = `<tr><td><a href="https://example.com/releases/${v}">${v}</a></td><td>2026-${String((i % 12) + 1).padStart(2, '0')}-01</td></tr>`;
    rows.push(row);
    size += row.length + 1;
  }
  rows.push('</tbody>', '</table>');
  return rows.join('\n');
}

/**
 * Runs in the page: notes every main-thread task over 50 ms as [start, duration] (those since the
 * page started included), and when the preview's article last gained or lost nodes or changed text.
 */
const watchPage = (/** @type {Page} */ page) =>
  page.evaluate(() => {
    /** @type {[number, number][]} */
    const tasks = [];
    window.velkLongTasks = tasks;
    window.velkPreviewChanged = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
    const observe = () => {
      const body = document.querySelector('.check-body');
      if (!body) return setTimeout(observe, 50);
      // A key in a long paragraph may change only the data of a text node there.
      new MutationObserver(() => (window.velkPreviewChanged = performance.now())).observe(body, {
        childList: true,
        subtree: true,
        characterData: true,
      });
    };
    observe();
  });

const DEFINITION = String.raw`^ {0,3}\[[^\]^][^\]]*\]:[ \t]*\S`;
const TABLE_ROW = String.raw`^\|.*[^-:| ].*\|[ \t]*$`;
const LIST_ITEM = String.raw`^[ \t]*[-*+] [^\[]`;

/** The steps in their order; "wheel" is done by the mouse, the rest inside the page by `runStep`. */
const ALL_STEPS = [
  'key at the end of the middle line',
  'scroll-bar jump to the middle',
  'key at the end of the middle line (in view)',
  '100-line paste there',
  'undo of the paste',
  'key at the end of a definition line',
  '100-line paste before it',
  'undo of that paste',
  'key at the end of a table row',
  'key at the end of a list item',
  'key in the title',
  'Enter near the top',
  'scroll by the wheel',
  'key before the title\'s "#"',
];

/** Steps that leave the preview's article as it was: they are watched until quiet. */
const KEEPS_PREVIEW = new Set(['scroll-bar jump to the middle', 'scroll by the wheel']);

const STEPS = process.env.STEPS ? process.env.STEPS.split(',') : ALL_STEPS;

/** Runs in the page: the step; gives the page's time it started at, or null when the draft has nothing of its kind. */
const runStep = (/** @type {Page} */ page, /** @type {string} */ step) =>
  page.evaluate(
    (step, patterns) => {
      const v = window.velkEditor.view();
      const doc = v.state.doc;
      const mid = Math.floor(doc.lines / 2);
      const line = (/** @type {number} */ n) => v.state.doc.line(n);
      const started = performance.now();
      const type = (/** @type {number} */ at, /** @type {string} */ text) => {
        v.dispatch({
          changes: { from: at, insert: text },
          selection: { anchor: at + text.length },
          scrollIntoView: true,
          userEvent: text.length > 1 ? 'input.paste' : 'input.type',
        });
        return started;
      };
      // A hundred of the draft's own lines from its middle on.
      const paste = () => {
        const lines = [];
        for (let n = mid; n < mid + 100 && n <= v.state.doc.lines; n++) lines.push(line(n).text);
        return lines.join('\n');
      };
      /** The line matching `pattern` nearest to the middle. */
      const near = (/** @type {string} */ pattern) => {
        const re = new RegExp(pattern);
        for (let d = 0; d < doc.lines; d++)
          for (const n of [mid + d, mid - d]) if (n >= 1 && n <= doc.lines && re.test(line(n).text)) return line(n);
        return null;
      };
      const undo = () => {
        v.focus();
        v.contentDOM.dispatchEvent(
          new KeyboardEvent('keydown', {
            key: 'z',
            code: 'KeyZ',
            ctrlKey: true,
            bubbles: true,
            cancelable: true,
          }),
        );
        return started;
      };
      const at = (/** @type {string} */ pattern, /** @type {(l: { from: number, to: number, text: string }) => number} */ f) => {
        const l = near(pattern);
        return l ? f(l) : null;
      };
      switch (step) {
        case 'key at the end of the middle line':
        case 'key at the end of the middle line (in view)':
          return type(line(mid).to, '字');
        case 'scroll-bar jump to the middle':
          v.scrollDOM.scrollTop = (v.scrollDOM.scrollHeight - v.scrollDOM.clientHeight) / 2;
          return started;
        case '100-line paste there':
          return type(line(mid).to, '\n' + paste());
        case 'undo of the paste':
        case 'undo of that paste':
          return undo();
        case 'key at the end of a definition line':
          return at(patterns.definition, (l) => type(l.to, 'x'));
        case '100-line paste before it':
          return at(patterns.definition, (l) => type(l.from, paste() + '\n'));
        case 'key at the end of a table row':
          // Inside its last cell: past the closing pipe it would be a cell the table leaves out.
          return at(patterns.tableRow, (l) => type(l.from + l.text.lastIndexOf('|'), '字'));
        case 'key at the end of a list item':
          return at(patterns.listItem, (l) => type(l.to, '字'));
        case 'key in the title':
          return type(line(1).to, '字');
        case 'Enter near the top':
          return type(line(Math.min(3, doc.lines)).to, '\n');
        case 'key before the title\'s "#"':
          return type(0, 'x');
      }
      throw new Error(`no step ${step}`);
    },
    step,
    { definition: DEFINITION, tableRow: TABLE_ROW, listItem: LIST_ITEM },
  );

/** The longest task over 50 ms that ended after `from` and started before `to` (0: none). */
const longestTask = (/** @type {Page} */ page, /** @type {number} */ from, /** @type {number} */ to) =>
  page.evaluate(
    (from, to) =>
      Math.max(
        0,
        .../** @type {[number, number][]} */ (window.velkLongTasks).filter(([s, d]) => s + d > from && s < to).map(([, d]) => d),
      ),
    from,
    to,
  );

/** Waits until the page is quiet after `from`: the preview changed (when `changes`), then no task or change for QUIET ms. */
async function quietAfter(/** @type {Page} */ page, /** @type {number} */ from, /** @type {boolean} */ changes) {
  for (;;) {
    await sleep(250);
    const { now, last, changed } = await page.evaluate(() => {
      const tasks = /** @type {[number, number][]} */ (window.velkLongTasks);
      const end = tasks.length ? tasks[tasks.length - 1][0] + tasks[tasks.length - 1][1] : 0;
      return {
        now: performance.now(),
        last: Math.max(end, window.velkPreviewChanged),
        changed: window.velkPreviewChanged,
      };
    });
    if (now - from > WATCH) return now;
    if ((!changes || changed > from) && now - Math.max(from, last) > QUIET) return now;
  }
}

/** Scrolls the editor by the wheel, ten turns over its middle. */
async function wheel(/** @type {Page} */ page) {
  const box = await page.evaluate(() => {
    const r = window.velkEditor.view().scrollDOM.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(box.x, box.y);
  const started = await page.evaluate(() => performance.now());
  for (let i = 0; i < 10; i++) {
    await page.mouse.wheel({ deltaY: 600 });
    await sleep(50);
  }
  return started;
}

/** With PROFILE=1: stops the trace and prints the breakdown of its longest task. */
async function printProfile(/** @type {Page} */ page) {
  if (!PROFILE) return;
  const data = await page.tracing.stop();
  const b = data && longestTaskBreakdown(JSON.parse(Buffer.from(data).toString('utf8')));
  if (!b) return console.log('    (no task in the trace)');
  const list = (/** @type {(string | number)[][]} */ xs) => xs.map(([k, v]) => `${k} ${v}`).join(', ');
  console.log(`    profile of its longest task, ${b.ms} ms: ${list(b.kinds)}`);
  console.log(`      events: ${list(b.events)}`);
  if (b.forced.length) console.log(`      forced: ${list(b.forced)}`);
  console.log(`      script: ${list(b.script)}`);
}

async function run(/** @type {Draft} */ draft) {
  const text = draft.text();
  const bytes = Buffer.byteLength(text);
  console.log(`\n${draft.name}: ${(bytes / MB).toFixed(1)} MB, ${text.split('\n').length - 1} lines`);
  const user = await makeUser();
  await seedLongOpen(user, { name: draft.file, text }, { name: 'small.md', text: '# 小稿\n\n一段。\n' });
  const app = await launch(user, { width: 1440, height: 900 });
  const { page } = app;
  try {
    if (PROFILE) await page.tracing.start({ categories: TRACE_CATEGORIES });
    await watchPage(page);
    const held = await waitFor(
      () => page.evaluate((n) => (window.velkEditor?.view()?.state.doc.length ?? 0) >= n && performance.now(), text.length),
      { what: 'the long draft in the editor', timeout: 170000 },
    );
    await sleep(SETTLE);
    const settled = await quietAfter(page, held, false);
    console.log(
      `  open at start: editor holds it at ${ms(held)}; longest task until quiet ${ms(await longestTask(page, 0, settled))}`,
    );
    await printProfile(page);
    /** @type {Set<string>} */
    const skipped = new Set();
    for (const step of STEPS) {
      // An undo of a paste that found no place to go would undo the step before.
      const skip = step === 'undo of that paste' && skipped.has('100-line paste before it');
      if (PROFILE && !skip) await page.tracing.start({ categories: TRACE_CATEGORIES });
      const started = skip ? null : step === 'scroll by the wheel' ? await wheel(page) : await runStep(page, step);
      if (started === null) {
        if (!skip) await printProfile(page);
        skipped.add(step);
        console.log(`  ${step}: nothing of the kind in the draft`);
        continue;
      }
      const end = await quietAfter(page, started, !KEEPS_PREVIEW.has(step));
      const caught = await page.evaluate((t) => window.velkPreviewChanged > t, started);
      console.log(
        `  ${step}: longest task ${ms(await longestTask(page, started, end))}` +
          (caught || KEEPS_PREVIEW.has(step) ? '' : ' (no change of the preview seen)'),
      );
      await printProfile(page);
    }
  } finally {
    await app.stop();
    await user.cleanup();
  }
}

for (const name of (process.env.DRAFTS ?? 'real1,real6,readmes,paragraph').split(',')) {
  const draft = drafts[name];
  if (!draft) throw new Error(`no draft ${name}`);
  await run(draft);
}
