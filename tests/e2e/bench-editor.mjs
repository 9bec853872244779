// Editor figures on a 10,000-line draft in the real window: the time a keystroke takes to update
// the editor (a dispatched transaction, timed in the page), the time to the next frame after it
// while typing at a steady pace, and the time to open the draft. Prints, asserts nothing.
import { mkdir, writeFile, utimes } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';

const LINES = 10000;
const KEYS = Number(process.env.KEYS ?? 200);
const GAP = Number(process.env.GAP ?? 80);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (x) => `${x.toFixed(2)} ms`;

/** A draft of `LINES` lines mixing the blocks the renderer knows. */
function bigDraft() {
  const out = ['# 一万行的草稿', ''];
  let i = 0;
  while (out.length < LINES - 1) {
    i += 1;
    const kind = i % 8;
    if (kind === 0) out.push(`## 第 ${i} 节`, '');
    else if (kind === 3) out.push(`- 列表项 ${i}，带 **加粗** 和 \`代码\``, `- 第二项 ${i}`, '');
    else if (kind === 5) out.push(`> 引用 ${i}：慢慢写，慢慢改。`, '');
    else if (kind === 7) out.push('```js', `const n${i} = ${i} * 2;`, '```', '');
    else out.push(`第 ${i} 段正文，写一点中文内容，也夹着 English words 和链接 [示例](https://example.com/${i})。`, '');
  }
  out.length = LINES - 1;
  return out.join('\n') + '\n';
}

const VIEW = `window.velkEditor.view()`;

const user = await makeUser();
const vault = path.join(user.root, 'vault');
await mkdir(vault, { recursive: true });
const big = bigDraft();
await writeFile(path.join(vault, 'big.md'), big);
await writeFile(path.join(vault, 'small.md'), '# 小稿\n\n一段。\n');
// The small draft is the latest, so it is the one open at start.
const old = new Date(Date.now() - 60_000);
await utimes(path.join(vault, 'big.md'), old, old);
await user.seedVault(vault);

const app = await launch(user, { width: 1440, height: 900 });
const { page } = app;
try {
  await waitFor(() => page.evaluate(() => document.querySelector('.tb-doc-name')?.textContent === 'small'), {
    what: 'the small draft open',
  });
  await sleep(1000);

  // Opening the big draft from the file tree: to the editor holding it, and to the preview.
  const open = await page.evaluate(
    (view, length) =>
      new Promise((resolve) => {
        const v = new Function(`return ${view}`)();
        const row = [...document.querySelectorAll('.tree-main')].find((b) => b.textContent.includes('big'));
        const t0 = performance.now();
        let editor = null;
        row.click();
        const tick = () => {
          const now = performance.now();
          if (editor === null && v.state.doc.length === length) editor = now - t0;
          const body = document.querySelector('.check-body');
          if (editor !== null && body.textContent.includes('一万行的草稿') === false && body.querySelectorAll('[data-line]').length > 1000) {
            resolve({ editor, preview: now - t0 });
            return;
          }
          if (now - t0 > 30000) resolve({ editor, preview: NaN });
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    VIEW,
    big.length,
  );
  await sleep(1500);

  // Keystrokes in the middle of the draft at a steady typing pace (one every GAP ms), each timed
  // around its transaction and to the frame that shows it.
  const keys = await page.evaluate(
    (view, count, gap) =>
      new Promise((resolve) => {
        const v = new Function(`return ${view}`)();
        const line = v.state.doc.line(Math.floor(v.state.doc.lines / 2));
        v.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
        const dispatch = [];
        const toFrame = [];
        let sent = 0;
        const start = performance.now() + 200;
        const step = () => {
          const at = v.state.selection.main.head;
          const t0 = performance.now();
          v.dispatch({ changes: { from: at, insert: '字' }, selection: { anchor: at + 1 }, userEvent: 'input.type' });
          dispatch.push(performance.now() - t0);
          requestAnimationFrame(() => {
            toFrame.push(performance.now() - t0);
            if (toFrame.length === count) resolve({ dispatch, toFrame });
          });
          sent += 1;
          if (sent < count) setTimeout(step, Math.max(0, start + sent * gap - performance.now()));
        };
        setTimeout(step, 200);
      }),
    VIEW,
    KEYS,
    GAP,
  );

  console.log(`draft: ${LINES} lines, ${big.length} characters`);
  console.log(`open from the file tree -> editor holds it: ${ms(open.editor)}; -> preview rendered: ${ms(open.preview)}`);
  console.log(
    `keystroke -> editor updated (dispatch): median ${ms(median(keys.dispatch))}, p90 ${ms(pct(keys.dispatch, 0.9))}, max ${ms(Math.max(...keys.dispatch))} over ${KEYS}, one every ${GAP} ms`,
  );
  console.log(
    `keystroke -> next frame: median ${ms(median(keys.toFrame))}, p90 ${ms(pct(keys.toFrame, 0.9))}, max ${ms(Math.max(...keys.toFrame))}`,
  );
} finally {
  await app.stop();
  await user.cleanup();
}
