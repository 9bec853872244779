// The agent panel in the real window: a prompt sent to a stand-in claude on PATH streams its
// reply into the conversation, and the conversation is saved for the workspace.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, repoRoot, waitFor } from './harness.mjs';

const shots = path.join(repoRoot, 'tests/e2e/.tmp/agent-panel');

/** @type {import('./harness.mjs').User} */
let user;
/** @type {string} */
let tools;
/** @type {string} */
let vault;

// Speaks claude's stream-json: init with its conversation id, two text deltas, the whole
// message, the result. It keeps the prompt it was given for the test to read.
const CLAUDE = `#!/bin/sh
cat > "$(dirname "$0")/prompt.txt"
printf '%s\\n' '{"type":"system","subtype":"init","session_id":"cli-42","model":"stand-in"}'
printf '%s\\n' '{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"标题"}}}'
sleep 0.2
printf '%s\\n' '{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"改好了"}}}'
printf '%s\\n' '{"type":"assistant","message":{"content":[{"type":"text","text":"标题改好了，**三处**。"}]}}'
printf '%s\\n' '{"type":"result","subtype":"success","is_error":false,"result":"done"}'
`;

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
});
after(async () => {
  await user.cleanup();
});

test('a prompt sent in the panel streams the reply and saves the conversation', async () => {
  const app = await launch(user, { env: { PATH: `${tools}:${process.env.PATH}` } });
  const { page } = app;
  try {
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
