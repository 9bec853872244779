// Preview figures in the real window: a workspace with a 10,000-line draft and a short one; the
// short one is open, the long one is clicked in the file tree. Times from the click to the first
// piece of the long article painted in the preview, to the whole article in the pane, and to the
// whole of it laid out (no piece left waiting to be laid out when it comes near the view). The
// floor is renderArticle of the same text inside the same page (the renderer's own modules,
// bundled here and evaluated in the page). Several runs, medians. Prints, asserts nothing.
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { seedLongAndShort } from './long-draft.mjs';
import { rendererScript } from './renderer-bundle.mjs';

const LINES = 10000;
const RUNS = Number(process.env.RUNS ?? 5);
const FIRST_TEXT = '长稿开头的一段';
const LAST_TEXT = '长稿结尾';
const median = (/** @type {number[]} */ xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (/** @type {number} */ x) => `${x.toFixed(1)} ms`;

/** A draft of `LINES` lines mixing the blocks the renderer knows, with known first and last words. */
function longDraft() {
  const out = ['# 长稿', '', `${FIRST_TEXT}。`, ''];
  let i = 0;
  while (out.length < LINES - 2) {
    i += 1;
    const kind = i % 8;
    if (kind === 0) out.push(`## 第 ${i} 节`, '');
    else if (kind === 3) out.push(`- 列表项 ${i}，带 **加粗** 和 \`代码\``, `- [ ] 待办 ${i}`, '');
    else if (kind === 5) out.push(`> 引用 ${i}：慢慢写，慢慢改。`, '');
    else if (kind === 7) out.push('```js', `const n${i} = ${i} * 2;`, '```', '');
    else out.push(`第 ${i} 段正文，写一点中文内容，也夹着 English words 和链接 [示例](https://example.com/${i})。`, '');
  }
  out.length = LINES - 2;
  out.push('', `${LAST_TEXT}。`);
  return out.join('\n') + '\n';
}

const user = await makeUser();
const long = longDraft();
await seedLongAndShort(user, { name: 'long.md', text: long }, { name: 'short.md', text: '# 短稿\n\n短稿的一段。\n' });

const script = await rendererScript();
const app = await launch(user, { width: 1440, height: 900 });
const { page } = app;

/**
 * Clicks the tree row named `name`; resolves to the times (ms) to the first and to the last text
 * painted, and to the frame painted with no piece's layout deferred any more.
 */
const openAndTime = (/** @type {string} */ name, /** @type {string} */ first, /** @type {string} */ last) =>
  page.evaluate(
    (/** @type {string} */ name, /** @type {string} */ first, /** @type {string} */ last) =>
      new Promise((resolve) => {
        const row = [...document.querySelectorAll('.tree-main')].find((b) => b.textContent.trim().startsWith(name));
        if (!row) throw new Error(`no row ${name} in the file tree`);
        const body = document.querySelector('.check-body');
        if (!body) throw new Error('no article in the preview');
        // After the frame that showed it: a task posted from inside the frame's callbacks runs
        // once that frame has been painted.
        const afterPaint = (/** @type {(at: number) => void} */ done) => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => done(performance.now());
          ch.port2.postMessage(0);
        };
        /** @type {number | null} */
        let firstAt = null;
        /** @type {number | null} */
        let wholeAt = null;
        const t0 = performance.now();
        row.click();
        const tick = () => {
          const text = body.textContent;
          if (firstAt === null && text.includes(first)) afterPaint((t) => (firstAt = t - t0));
          if (wholeAt === null && text.includes(last)) afterPaint((t) => (wholeAt = t - t0));
          if (wholeAt !== null && !body.querySelector('[data-preview-deferred]')) {
            afterPaint((t) => {
              const wait = () =>
                firstAt === null ? setTimeout(wait, 0) : resolve({ first: firstAt, whole: wholeAt, laidOut: t - t0 });
              wait();
            });
            return;
          }
          if (performance.now() - t0 > 30000) resolve({ first: firstAt ?? NaN, whole: wholeAt ?? NaN, laidOut: NaN });
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    name,
    first,
    last,
  );

try {
  await waitFor(() => page.evaluate(() => document.querySelector('.tb-doc-name')?.textContent === 'short'), {
    what: 'the short draft open',
  });
  await sleep(1000);

  const firsts = [];
  const wholes = [];
  const laidOuts = [];
  for (let run = 0; run < RUNS; run++) {
    const r = await openAndTime('long', FIRST_TEXT, LAST_TEXT);
    firsts.push(r.first);
    wholes.push(r.whole);
    laidOuts.push(r.laidOut);
    await sleep(800);
    await openAndTime('short', '短稿的一段', '短稿的一段');
    await sleep(800);
  }

  // The floor: the same text through renderArticle in the same page, code coloured as in the preview.
  await page.evaluate(script);
  const floorRuns = await page.evaluate(
    async (text, runs) => {
      // Code is coloured in the preview: the floor colours it too.
      const { loadHighlighter, renderArticle } = globalThis.__benchRender;
      await loadHighlighter();
      renderArticle(text);
      const out = [];
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        renderArticle(text);
        out.push(performance.now() - t0);
      }
      return out;
    },
    long,
    RUNS,
  );
  const floor = median(floorRuns);
  const first = median(firsts);
  const whole = median(wholes);
  const laidOut = median(laidOuts);

  console.log(`long draft: ${LINES} lines, ${long.length} characters; ${RUNS} runs, medians`);
  console.log(`click in the file tree -> first preview content painted: ${ms(first)} (${(first / floor).toFixed(2)}× floor)`);
  console.log(`click in the file tree -> whole article in the pane:     ${ms(whole)} (${(whole / floor).toFixed(2)}× floor)`);
  console.log(`click in the file tree -> whole article laid out:        ${ms(laidOut)} (${(laidOut / floor).toFixed(2)}× floor)`);
  console.log(`floor: renderArticle of the same text in the page:       ${ms(floor)}`);
  const list = (/** @type {number[]} */ xs) => xs.map((x) => x.toFixed(0)).join(', ');
  console.log(`runs: first ${list(firsts)}; whole ${list(wholes)}; laid out ${list(laidOuts)}; floor ${list(floorRuns)}`);
} finally {
  await app.stop();
  await user.cleanup();
}
