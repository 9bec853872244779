// Agent panel figures for a long streamed answer, in the real window: a stand-in claude on PATH
// prints its answer as N text deltas as fast as it can (the whole message and the result follow),
// for N = 300 and 6,000. For each: the longest main-thread task from the send until the final
// text is shown and 2 s after that, and the time from the send to the final text in the log.
// Prints the figures and the ratios between the two sizes; asserts nothing.
import { chmod, mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';

const SIZES = (process.env.DELTAS ?? '300,6000').split(',').map(Number);
const ms = (/** @type {number} */ x) => `${x.toFixed(0)} ms`;
const LAST_WORDS = '全文完，谢谢阅读。';

/**
 * The answer as deltas: paragraphs, a list and now and then a code block, a few words each.
 * @param {number} n
 */
function answerDeltas(n) {
  const deltas = [];
  for (let i = 0; i < n; i += 1) {
    if (i % 40 === 39) deltas.push('\n\n```js\nconst n = ' + i + ';\n```\n\n');
    else if (i % 20 === 19) deltas.push(`\n\n- 第 ${i} 项，**加粗**\n- 另一项\n\n`);
    else if (i % 10 === 9) deltas.push(`第 ${i} 句结束。\n\n`);
    else deltas.push(`第 ${i} 段的文字 some words `);
  }
  return deltas;
}

const line = (/** @type {unknown} */ o) => JSON.stringify(o);

/**
 * @param {string} dir
 * @param {number} n
 */
async function standIn(dir, n) {
  const deltas = answerDeltas(n);
  deltas.push(LAST_WORDS);
  const text = deltas.join('').trim();
  const out = [
    line({ type: 'system', subtype: 'init', session_id: 'bench-1', model: 'stand-in', apiKeySource: 'none' }),
    ...deltas.map((t) =>
      line({ type: 'stream_event', event: { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: t } } }),
    ),
    line({ type: 'assistant', message: { content: [{ type: 'text', text }] } }),
    line({ type: 'result', subtype: 'success', is_error: false, result: text }),
  ];
  await writeFile(path.join(dir, `answer-${n}.jsonl`), out.join('\n') + '\n');
  return text;
}

/**
 * @param {import('./harness.mjs').User} user
 * @param {string} tools
 * @param {number} n
 */
async function measure(user, tools, n) {
  await writeFile(
    path.join(tools, 'claude'),
    // The first call of each launch answers briefly: the warm-up turn loads the Markdown renderer,
    // so the measured turn is the streaming alone.
    `#!/bin/sh\ncat > /dev/null\nd="$(dirname "$0")"\nif [ -f "$d/warm-${n}" ]; then exec cat "$d/answer-${n}.jsonl"; fi\ntouch "$d/warm-${n}"\nexec cat "$d/answer-1.jsonl"\n`,
  );
  await chmod(path.join(tools, 'claude'), 0o755);
  const app = await launch(user, { env: { PATH: `${tools}:${process.env.PATH}` } });
  const { page } = app;
  try {
    await waitFor(() => page.evaluate(() => !!document.querySelector('.cm-content')), { what: 'the workspace' });
    await page.click('button[title="让本地的 claude / codex 在这个工作区里改稿"]');
    await waitFor(
      () =>
        page.evaluate(
          () => document.querySelector('.agent-side:not(.collapsed) .agent-input')?.hasAttribute('disabled') === false,
        ),
      { what: 'the composer' },
    );
    await page.click('.agent-input');
    await page.keyboard.type('热身');
    await page.keyboard.press('Enter');
    await waitFor(
      () =>
        page.evaluate(
          () => !!document.querySelector('.agent-log .agent-md:not(.agent-md-raw)') && !document.querySelector('.agent-working'),
        ),
      { what: 'the warm-up answer', timeout: 120000 },
    );
    await page.click('.agent-input');
    await page.keyboard.type('写长一点');
    // The final text is shown once the answer's last words are in the rendered log and the turn is over.
    await page.evaluate((lastWords) => {
      window.__bench = { tasks: [], sent: 0, shown: 0 };
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__bench.tasks.push([e.startTime, e.duration]);
      }).observe({ type: 'longtask', buffered: false });
      const seen = () => {
        if (window.__bench.shown || !window.__bench.sent || document.querySelector('.agent-working')) return;
        const md = [...document.querySelectorAll('.agent-log .agent-md')].pop();
        if (md && !md.classList.contains('agent-md-raw') && md.textContent.includes(lastWords)) {
          window.__bench.shown = performance.now();
        }
      };
      // The panel is open: its composer was waited for above.
      new MutationObserver(seen).observe(/** @type {HTMLElement} */ (document.querySelector('.agent-side')), {
        childList: true,
        subtree: true,
        characterData: true,
      });
      const send = document.querySelector('.agent-send');
      if (!send) throw new Error('no send button in the agent panel');
      send.addEventListener('click', () => (window.__bench.sent = performance.now()), { capture: true });
    }, LAST_WORDS);
    await page.click('.agent-send');
    await waitFor(() => page.evaluate(() => window.__bench.shown > 0), { what: 'the final text', timeout: 300000 });
    await sleep(2000);
    return await page.evaluate(() => {
      const b = /** @type {{ tasks: [number, number][], sent: number, shown: number }} */ (window.__bench);
      const longest = b.tasks.filter(([t]) => t >= b.sent).reduce((m, [, d]) => Math.max(m, d), 0);
      return { longest, toFinal: b.shown - b.sent, tasks: b.tasks.length };
    });
  } finally {
    await app.stop();
  }
}

const user = await makeUser();
const vault = path.join(user.root, 'vault');
const tools = path.join(user.root, 'tools');
await mkdir(vault, { recursive: true });
await mkdir(tools, { recursive: true });
await writeFile(path.join(vault, 'hello.md'), '# Hello\n\nbody\n');
await user.seedVault(vault);
/** @type {Record<number, Awaited<ReturnType<typeof measure>>>} */
const figures = {};
try {
  await standIn(tools, 1);
  for (const n of SIZES) {
    await standIn(tools, n);
    figures[n] = await measure(user, tools, n);
    console.log(
      `${n} deltas: longest task ${ms(figures[n].longest)}, final text after ${ms(figures[n].toFinal)} (${figures[n].tasks} long tasks)`,
    );
  }
  if (SIZES.length === 2) {
    const [a, b] = SIZES.map((n) => figures[n]);
    const k = SIZES[1] / SIZES[0];
    console.log(
      `ratio ${SIZES[1]}/${SIZES[0]} (deltas ×${k}): longest task ×${(b.longest / Math.max(a.longest, 1)).toFixed(2)}, time to final text ×${(b.toFinal / a.toFinal).toFixed(2)}`,
    );
  }
} finally {
  await user.cleanup();
}
