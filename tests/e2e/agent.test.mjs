// The agent runner through the real bridge: a stand-in tool on PATH, its lines reaching the page
// as agent:event, the exit event last, and a stop that ends a run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, waitFor } from './harness.mjs';

/** @type {import('./harness.mjs').User} */
let user;
/** @type {string} */
let tools;
/** @type {string} */
let workspace;

/**
 * @param {string} name
 * @param {string} body
 */
async function tool(name, body) {
  const file = path.join(tools, name);
  await writeFile(file, `#!/bin/sh\n${body}`);
  await chmod(file, 0o755);
  return file;
}

before(async () => {
  user = await makeUser();
  tools = path.join(user.root, 'tools');
  workspace = path.join(user.root, 'work space');
  await mkdir(tools, { recursive: true });
  await mkdir(workspace, { recursive: true });
});
after(async () => {
  await user.cleanup();
});

/** @typedef {{ runId: string, kind: string, stream: string, line: string }} AgentEvent */

/**
 * Starts collecting agent:event payloads in the page.
 * @param {import('./harness.mjs').App} app
 */
async function collectEvents(app) {
  await app.page.evaluate(async () => {
    window.__agentEvents = [];
    await window.__SHELL__.listen('agent:event', (/** @type {AgentEvent} */ p) => window.__agentEvents.push(p));
  });
}

/**
 * @param {import('./harness.mjs').App} app
 * @param {string} runId
 * @returns {Promise<AgentEvent[]>}
 */
const eventsOf = (app, runId) =>
  app.page.evaluate((id) => window.__agentEvents.filter((/** @type {AgentEvent} */ e) => e.runId === id), runId);

test('a run streams its lines to the page and ends with one exit event', async () => {
  const claude = await tool(
    'claude',
    `printf 'PROMPT:%s\\n' "$(cat)"
printf '{"type":"system","subtype":"init"}\\n\\n   \\n'
printf 'crlf\\r\\n'
printf 'to stderr\\n' >&2
exit 0
`,
  );
  await tool('codex', 'sleep 300 &\necho started\nwait\n');
  const app = await launch(user, { env: { PATH: `${tools}:${process.env.PATH}` } });
  try {
    const probe = await app.invoke('agent_probe');
    assert.deepEqual(probe, {
      ok: true,
      value: [
        { kind: 'claude', bin: claude, source: 'PATH' },
        { kind: 'codex', bin: path.join(tools, 'codex'), source: 'PATH' },
      ],
    });

    await collectEvents(app);
    const run = await app.invoke('agent_run', {
      dir: workspace,
      kind: 'claude',
      prompt: '你好 agent',
      resume: null,
      opts: { model: null, effort: null },
    });
    assert.deepEqual(run, { ok: true, value: 'run-1' });
    await waitFor(async () => (await eventsOf(app, 'run-1')).some((e) => e.stream === 'exit'), { what: 'exit event' });
    await waitFor(async () => (await eventsOf(app, 'run-1')).some((e) => e.stream === 'stderr'), { what: 'stderr' });

    const events = await eventsOf(app, 'run-1');
    assert.deepEqual(Object.keys(events[0]), ['runId', 'kind', 'stream', 'line']);
    const out = events.filter((e) => e.stream !== 'stderr').map((e) => [e.stream, e.line]);
    assert.deepEqual(out, [
      ['stdout', 'PROMPT:你好 agent'],
      ['stdout', '{"type":"system","subtype":"init"}'],
      ['stdout', 'crlf'],
      ['exit', '0'],
    ]);
    assert.deepEqual(
      events.filter((e) => e.stream === 'stderr').map((e) => e.line),
      ['to stderr'],
    );

    // A refused run takes no number; a stopped one reports "stopped".
    const refused = await app.invoke('agent_run', { dir: workspace, kind: 'Claude', prompt: 'x' });
    assert.deepEqual(refused, { ok: false, error: '不认识的 agent：Claude' });
    const long = await app.invoke('agent_run', { dir: workspace, kind: 'codex', prompt: 'x', opts: ['m', null] });
    assert.deepEqual(long, { ok: true, value: 'run-2' });
    await waitFor(async () => (await eventsOf(app, 'run-2')).some((e) => e.line === 'started'), { what: 'start' });
    assert.deepEqual(await app.invoke('agent_stop', { runId: 'run-2' }), { ok: true, value: null });
    await waitFor(async () => (await eventsOf(app, 'run-2')).some((e) => e.stream === 'exit' && e.line === 'stopped'), {
      what: 'stopped exit event',
    });
  } finally {
    await app.stop();
  }
});
