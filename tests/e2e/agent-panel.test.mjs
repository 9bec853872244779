// The agent panel in the real window: a prompt sent to a stand-in claude on PATH streams its
// reply into the conversation, and the conversation is saved for the workspace; a long stored
// conversation opened from the history shows its end; a long reply streamed in parts follows the
// log's position as a scroll left it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, repoRoot, sleep, waitFor } from './harness.mjs';

const shots = path.join(repoRoot, 'tests/e2e/.tmp/agent-panel');

/** @type {import('./harness.mjs').User} */
let user;
/** @type {string} */
let tools;
/** @type {string} */
let vault;

// Speaks claude's stream-json: init with its conversation id, two text deltas, the whole
// message, the result. It keeps the prompt it was given for the test to read. With a folder
// "parts" beside it, it answers with the parts in there instead, each part after the test has
// let it go on.
const CLAUDE = `#!/bin/sh
d="$(dirname "$0")"
cat > "$d/prompt.txt"
if [ -d "$d/parts" ]; then
  for part in 1 2 3; do
    while [ ! -e "$d/parts/go-$part" ]; do sleep 0.05; done
    cat "$d/parts/part-$part.jsonl"
  done
  exit 0
fi
printf '%s\\n' '{"type":"system","subtype":"init","session_id":"cli-42","model":"stand-in"}'
printf '%s\\n' '{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"标题"}}}'
sleep 0.2
printf '%s\\n' '{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"改好了"}}}'
printf '%s\\n' '{"type":"assistant","message":{"content":[{"type":"text","text":"标题改好了，**三处**。"}]}}'
printf '%s\\n' '{"type":"result","subtype":"success","is_error":false,"result":"done"}'
`;

/** A reply of a few paragraphs, a list and a code block: more than one piece of the log. */
function reply(/** @type {number} */ turn) {
  const para = `第 ${turn} 节改好了：删掉了重复的铺垫，把例子挪到了论点后面，段落之间的过渡也顺了一遍。`;
  const list = ['- 标题更短', '- 开头一句点题', '- 结尾呼应开头'].join('\n');
  const code = ['```diff', `- 第 ${turn} 节原来的开头`, `+ 第 ${turn} 节新的开头`, '```'].join('\n');
  return [para, list, code, para, para, list, para, code, para, para, list, para, code, para, `第 ${turn} 节完。`].join('\n\n');
}

/** A stored codex conversation of 62 lines, as the panel saves one. */
function longSession() {
  const lines = [];
  for (let turn = 1; lines.length < 60; turn++) {
    lines.push({ role: 'you', text: `把第 ${turn} 节改短一点` });
    lines.push({ role: 'tool', act: 'read', verb: 'read', text: `drafts/part-${turn}.md` });
    lines.push({ role: 'tool', act: 'run', verb: 'shell', text: `rg -n "第 ${turn} 节" drafts` });
    lines.push({ role: 'tool', act: 'edit', verb: 'edit', text: `drafts/part-${turn}.md` });
    lines.push({ role: 'agent', text: reply(turn) });
  }
  lines.push({ role: 'note', text: '用时 42 秒' }, { role: 'note', text: '全部改完' });
  return { key: 's7-1700000000000', kind: 'codex', cliId: 'cli-7', title: '把每一节改短', updatedAt: Date.now() - 3600e3, lines };
}

/** The composer, ready with claude found. */
async function openPanel(/** @type {import('puppeteer-core').Page} */ page) {
  await waitFor(() => page.evaluate(() => !!document.querySelector('.cm-content')), { what: 'the workspace' });
  await page.click('button[title="让本地的 claude / codex 在这个工作区里改稿"]');
  await waitFor(
    () =>
      page.evaluate(() => {
        const input = /** @type {HTMLTextAreaElement | null} */ (
          document.querySelector('.agent-side:not(.collapsed) .agent-input')
        );
        return input && !input.disabled && input.placeholder === '让 claude 做点什么';
      }),
    { what: 'the composer, with claude found' },
  );
}

before(async () => {
  user = await makeUser();
  tools = path.join(user.root, 'tools');
  vault = path.join(user.root, 'vault');
  await mkdir(tools, { recursive: true });
  await mkdir(vault, { recursive: true });
  await writeFile(path.join(vault, 'hello.md'), '# Hello\n\nbody\n');
  await user.seedVault(vault);
  const claude = path.join(tools, 'claude');
  await writeFile(claude, CLAUDE);
  await chmod(claude, 0o755);
  // Only found, never run.
  const codex = path.join(tools, 'codex');
  await writeFile(codex, '#!/bin/sh\n');
  await chmod(codex, 0o755);
});
after(async () => {
  await user.cleanup();
});

test('a prompt sent in the panel streams the reply and saves the conversation', async () => {
  const app = await launch(user, { env: { PATH: `${tools}:${process.env.PATH}` } });
  const { page } = app;
  try {
    await openPanel(page);

    await page.click('.agent-input');
    await page.keyboard.type('改一下标题');
    await page.keyboard.press('Enter');

    await waitFor(
      () => page.evaluate(() => document.querySelector('.agent-log .agent-md')?.textContent === '标题改好了，三处。'),
      { what: 'the streamed reply' },
    );
    const shown = await page.evaluate(() => ({
      you: [...document.querySelectorAll('.agent-you')].map((e) => e.textContent),
      strong: document.querySelector('.agent-md [data-streamdown="strong"]')?.textContent,
      placeholder: /** @type {HTMLTextAreaElement} */ (document.querySelector('.agent-input')).placeholder,
      send: !!document.querySelector('.agent-send'),
    }));
    assert.deepEqual(shown, { you: ['改一下标题'], strong: '三处', placeholder: '接着说…', send: true });

    await mkdir(shots, { recursive: true });
    await page.screenshot({ path: path.join(shots, 'reply.png') });

    const prompt = await readFile(path.join(tools, 'prompt.txt'), 'utf8');
    assert.equal(prompt.replace(/\n$/, ''), '（我正在编辑器里看着「hello.md」这篇。）\n\n改一下标题');

    const file = path.join(user.configDir, 'agent-sessions.json');
    const saved = await waitFor(
      async () => {
        const all = JSON.parse(await readFile(file, 'utf8'));
        return all[vault]?.[0]?.cliId === 'cli-42' && all[vault];
      },
      { what: 'agent-sessions.json' },
    );
    assert.equal(saved.length, 1);
    assert.equal(saved[0].kind, 'claude');
    assert.equal(saved[0].title, '改一下标题');
    assert.match(saved[0].key, /^s1-\d+$/);
    assert.deepEqual(
      saved[0].lines.filter((/** @type {{ role: string, text: string }} */ l) => l.role !== 'note'),
      [
        { role: 'you', text: '改一下标题' },
        { role: 'agent', text: '标题改好了，**三处**。' },
      ],
    );
  } finally {
    await app.stop();
  }
});

test('a long conversation opened from the history shows its end once it has settled', async () => {
  const file = path.join(user.configDir, 'agent-sessions.json');
  const session = longSession();
  const lastWords = session.lines
    .filter((l) => l.role === 'agent')
    .pop()
    ?.text.split('\n\n')
    .pop();
  const stored = JSON.parse(await readFile(file, 'utf8').catch(() => '{}'));
  stored[vault] = [session, ...(stored[vault] ?? [])];
  await writeFile(file, JSON.stringify(stored));
  const app = await launch(user, { env: { PATH: `${tools}:${process.env.PATH}` } });
  const { page } = app;
  try {
    await waitFor(() => page.evaluate(() => !!document.querySelector('.cm-content')), { what: 'the workspace' });
    await page.click('button[title="让本地的 claude / codex 在这个工作区里改稿"]');
    const history = '.agent-side:not(.collapsed) button[title="历史会话"]';
    await waitFor(() => page.evaluate((sel) => !!document.querySelector(sel), history), { what: 'the panel' });
    await page.click(history);
    await waitFor(
      () =>
        page.evaluate(() => {
          const rows = /** @type {HTMLElement[]} */ ([...document.querySelectorAll('.agent-history-row')]);
          const row = rows.find((r) => r.textContent?.includes('把每一节改短'));
          row?.click();
          return !!row;
        }),
      { what: 'the stored conversation in the history' },
    );

    // Settled: the last reply rendered, and the log's measures unchanged for a second.
    /** @type {string} */
    let last = '';
    const settled = await waitFor(
      async () => {
        const now = await page.evaluate((words) => {
          const log = /** @type {HTMLElement | null} */ (document.querySelector('.agent-log'));
          const md = [...document.querySelectorAll('.agent-log .agent-md')].pop();
          if (!log || !md || md.classList.contains('agent-md-raw') || !md.textContent?.includes(words)) return null;
          return { top: log.scrollTop, view: log.clientHeight, height: log.scrollHeight };
        }, String(lastWords));
        const same = now !== null && JSON.stringify(now) === last;
        last = JSON.stringify(now);
        if (!same) await sleep(1000);
        return same && now;
      },
      { what: 'the opened conversation to settle', interval: 0 },
    );
    assert.ok(settled.height > settled.view * 2, `a log longer than its view: ${JSON.stringify(settled)}`);
    assert.ok(settled.height - settled.top - settled.view <= 3, `the log at its end: ${JSON.stringify(settled)}`);
  } finally {
    await app.stop();
  }
});

test('a streamed reply leaves a log scrolled 96 px or more up where it is, and brings one scrolled less back', async () => {
  const parts = path.join(tools, 'parts');
  await mkdir(parts, { recursive: true });
  const delta = (/** @type {string} */ text) =>
    JSON.stringify({ type: 'stream_event', event: { type: 'content_block_delta', delta: { type: 'text_delta', text } } });
  const para = (/** @type {number} */ n) =>
    `第 ${n} 段：把例子挪到论点后面，删掉重复的铺垫，段落之间的过渡也顺了一遍，结尾呼应开头。\n\n`;
  const first = Array.from({ length: 40 }, (_, i) => para(i + 1));
  const lines = {
    1: [JSON.stringify({ type: 'system', subtype: 'init', session_id: 'cli-9', model: 'stand-in' }), ...first.map(delta)],
    2: [delta('第二部分到了。\n\n')],
    3: [
      delta('第三部分到了。'),
      JSON.stringify({
        type: 'assistant',
        message: { content: [{ type: 'text', text: `${first.join('')}第二部分到了。\n\n第三部分到了。` }] },
      }),
      JSON.stringify({ type: 'result', subtype: 'success', is_error: false, result: 'done' }),
    ],
  };
  for (const [n, part] of Object.entries(lines)) await writeFile(path.join(parts, `part-${n}.jsonl`), part.join('\n') + '\n');
  const go = (/** @type {number} */ n) => writeFile(path.join(parts, `go-${n}`), '');

  // A user of its own, so that the panel opens on a new conversation.
  const fresh = await makeUser();
  await fresh.seedVault(vault);
  const app = await launch(fresh, { env: { PATH: `${tools}:${process.env.PATH}` } });
  const { page } = app;
  /** The log's measures once two frames have passed, and whether it shows `words` rendered. */
  const measure = (/** @type {string} */ words) =>
    page.evaluate(async (w) => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const log = /** @type {HTMLElement} */ (document.querySelector('.agent-log'));
      const gap = log.scrollHeight - log.scrollTop - log.clientHeight;
      const rendered = !log.querySelector('.agent-md-raw') && !!log.textContent?.includes(w);
      return { gap, height: log.scrollHeight, view: log.clientHeight, shows: rendered };
    }, words);
  /** Sets the log's position `by` px from its end, as find in page or an assistive tool does. */
  const setFromEnd = (/** @type {number} */ by) =>
    page.evaluate((px) => {
      const log = /** @type {HTMLElement} */ (document.querySelector('.agent-log'));
      log.scrollTop = log.scrollHeight - log.clientHeight - px;
    }, by);
  try {
    await openPanel(page);
    await page.click('.agent-input');
    await page.keyboard.type('写长一点');
    await page.keyboard.press('Enter');
    await go(1);
    // Settled: the first part rendered, and the log's measures unchanged for a while.
    let last = '';
    const long = await waitFor(
      async () => {
        const m = await measure('第 40 段');
        const same = JSON.stringify(m) === last;
        last = JSON.stringify(m);
        return same && m.shows && m.gap <= 3 && m;
      },
      { what: 'the first part, rendered and followed to its end', interval: 300 },
    );
    assert.ok(long.height > long.view * 2, `a log longer than its view: ${JSON.stringify(long)}`);

    await setFromEnd(300);
    await measure('');
    await go(2);
    const left = await waitFor(
      async () => {
        const m = await measure('第二部分到了');
        return m.shows && m;
      },
      { what: 'the second part' },
    );
    assert.ok(left.gap >= 300, `the log left where the scroll put it: ${JSON.stringify(left)}`);

    await setFromEnd(50);
    await measure('');
    await go(3);
    await waitFor(
      async () => {
        const m = await measure('第三部分到了');
        return m.shows && m.gap <= 3;
      },
      { what: 'the log brought back to its end by the third part' },
    );
    await mkdir(shots, { recursive: true });
    await page.screenshot({ path: path.join(shots, 'followed.png') });
  } finally {
    await app.stop();
    await rm(parts, { recursive: true, force: true });
    await fresh.cleanup();
  }
});
