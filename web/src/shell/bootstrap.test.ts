// The window's bootstrap script, run against a stand-in channel: large arguments go out in
// pieces, one per task, that join into exactly the text of the one-message form, and calls made
// after one still going out wait behind it.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const source = readFileSync(resolve(__dirname, '../../../src/shell/bootstrap.js'), 'utf8');

type Sent =
  | ['call', string, string, string]
  | ['text', string, number, string]
  | ['bytes', string, number, string, number, string]
  | ['joined', string, number, string, string];

/** Runs the script in a window of its own; its tasks run only when the test says so. */
function boot() {
  const sent: Sent[] = [];
  const tasks: (() => void)[] = [];
  const signal = { connect() {} };
  const shell = {
    answered: signal,
    handed_over: signal,
    events: signal,
    call: (...a: [string, string, string]) => sent.push(['call', ...a]),
    put_text: (...a: [string, number, string]) => sent.push(['text', ...a]),
    put_bytes: (...a: [string, number, string, number, string]) => sent.push(['bytes', ...a]),
    call_joined: (...a: [string, number, string, string]) => sent.push(['joined', ...a]),
  };
  class Channel {
    constructor(_transport: unknown, ready: (c: unknown) => void) {
      ready({ objects: { shell } });
    }
  }
  class Tasks {
    port1: { onmessage: (() => void) | null } = { onmessage: null };
    port2 = { postMessage: () => tasks.push(() => this.port1.onmessage?.()) };
  }
  const qt = { webChannelTransport: {} };
  const win: Record<string, unknown> = { addEventListener() {}, qt };
  win.top = win;
  const run = new Function('window', 'location', 'document', 'QWebChannel', 'qt', 'MessageChannel', source);
  run(win, { protocol: 'app:', host: 'localhost' }, { addEventListener() {} }, Channel, qt, Tasks);
  const invoke = (win.__SHELL__ as { invoke: (n: string, a: unknown) => Promise<unknown> }).invoke;
  /** Lets the calls made so far start, then runs the tasks one at a time; the messages of each. */
  async function drain(): Promise<Sent[][]> {
    await Promise.resolve();
    await Promise.resolve();
    const perTask = [sent.splice(0)];
    while (tasks.length) {
      tasks.shift()!();
      perTask.push(sent.splice(0));
    }
    return perTask;
  }
  return { invoke, drain };
}

/** The one call in `messages`: its argument text joined from its pieces, and its byte arrays. */
function joined(messages: Sent[]) {
  const text: string[] = [];
  const bytes: Record<string, number[]> = {};
  const totals: Record<string, number> = {};
  let end: Sent | undefined;
  for (const m of messages) {
    if (m[0] === 'text') text[m[2]] = m[3];
    else if (m[0] === 'bytes') {
      text[m[2]] = '';
      const b = Buffer.from(m[5], 'base64');
      const list = (bytes[m[3]] ??= []);
      for (const x of b) list.push(x);
      totals[m[3]] = m[4];
    } else end = m;
  }
  for (const key of Object.keys(bytes)) expect(totals[key]).toBe(bytes[key].length);
  if (end?.[0] === 'call') return { text: end[3], bytes, pieces: 0 };
  if (end?.[0] !== 'joined') throw new Error('the call never went out');
  expect(end[2]).toBe(text.length);
  return { text: text.join('') + end[4], bytes, pieces: end[2] };
}

const PIECE = 256 * 1024;
// A draft with a surrogate pair across every place a piece could end, and everything JSON text
// escapes.
const odd = '中文 "引号" back\\slash\ttab\u0001\u001f\u007f 😀 </script> \u2028\u2029 \ud800 lone \udfff ';
const draft = ('x'.repeat(PIECE - 1) + '😀' + odd).repeat(6);
const longArray: unknown[] = [1];
longArray.length = 2; // a hole
longArray.push(undefined, () => 1, { at: 1, undef: undefined });
for (let i = 0; i < 300; i++)
  longArray.push(i % 7 ? { i, text: odd.repeat(40), tags: Array(70).fill('a') } : { toJSON: (key: string) => `item ${key}` });

describe('the bootstrap script', () => {
  it('sends large arguments in pieces, one per task, that join into the text of the whole', async () => {
    const cases: [string, string, Record<string, unknown>][] = [
      ['a long draft', 'draft_write', { dir: '/w', id: '长文.md', content: draft, baseUpdatedAt: 1.5 }],
      [
        'long strings deep inside, with toJSON',
        'agent_sessions_write',
        { dir: '/w', sessions: [{ text: draft, at: new Date(0) }, { text: odd.repeat(9000), n: [1, null] }, { s: odd }] },
      ],
      [
        'long text of short strings',
        'prefs_write',
        { dir: '/w', prefs: { list: Array.from({ length: 60000 }, (_, i) => `第${i}`) } },
      ],
      [
        'long arrays, of items toJSON writes by their index, holes and values JSON leaves out',
        'agent_sessions_write',
        { dir: '/w', sessions: longArray },
      ],
      ['a facility', 'http|fetch_send', { rid: 1, url: 'http://127.0.0.1:9/', body: draft.slice(0, PIECE * 2) }],
      ['short', 'config_write', { key: 'a', value: odd }],
    ];
    for (const [what, name, args] of cases) {
      const { invoke, drain } = boot();
      void invoke(name, args);
      const perTask = await drain();
      const call = joined(perTask.flat());
      expect(call.text, what).toBe(JSON.stringify(args));
      expect(call.pieces > 0, what).toBe(JSON.stringify(args).length > PIECE);
      for (const messages of perTask) expect(messages.length, what).toBeLessThanOrEqual(2);
    }
  });

  it('sends large byte arrays beside the text, in base64, and leaves arrays that are not all bytes in the text', async () => {
    const bytes = Array.from({ length: 1_000_001 }, (_, i) => (i * 7) % 256);
    const notBytes = [...bytes.slice(0, 70000), 256];
    const { invoke, drain } = boot();
    void invoke('file_save', { path: '/p', bytes });
    void invoke('file_save', { path: '/q', bytes: notBytes });
    const [saved, refused] = splitCalls((await drain()).flat());
    const a = joined(saved);
    expect(a.text).toBe('{"path":"/p","bytes":[]}');
    expect(a.bytes.bytes).toEqual(bytes);
    expect(joined(refused).text).toBe(JSON.stringify({ path: '/q', bytes: notBytes }));
  });

  it('refuses arguments that hold themselves, as the engine does', async () => {
    const { invoke, drain } = boot();
    const list: unknown[] = Array.from({ length: 100 }, (_, i) => i);
    list.push({ again: list });
    const refused = invoke('agent_sessions_write', { dir: '/w', sessions: list }).catch((e: unknown) => e);
    await drain();
    expect(await refused).toMatch(/^TypeError: Converting circular structure to JSON/);
  });

  it('keeps calls in the order they were made', async () => {
    const { invoke, drain } = boot();
    void invoke('draft_write', { content: draft });
    void invoke('config_load', {});
    const sent = (await drain()).flat();
    const ends = sent.filter((m) => m[0] === 'call' || m[0] === 'joined').map((m) => m[0]);
    expect(ends).toEqual(['joined', 'call']);
    expect(sent[sent.length - 1][0]).toBe('call');
  });
});

/** The messages of each call, in the order the calls were finished. */
function splitCalls(messages: Sent[]): Sent[][] {
  const calls: Sent[][] = [];
  let current: Sent[] = [];
  for (const m of messages) {
    current.push(m);
    if (m[0] === 'call' || m[0] === 'joined') {
      calls.push(current);
      current = [];
    }
  }
  return calls;
}
