import { describe, expect, it } from 'vitest';
import { parseAgentEvent } from './event';
import type { StreamStep } from './types';

const DIR = '/home/u/notes';
const out = (line: string): StreamStep => parseAgentEvent(DIR, { runId: 'run-1', kind: 'claude', stream: 'stdout', line });

describe('claude stream-json lines', () => {
  it.each<[string, string, StreamStep]>([
    [
      'init with subscription sign-in',
      '{"type":"system","subtype":"init","session_id":"c-42","model":"claude-opus","apiKeySource":"none","tools":[]}',
      { beats: [{ role: 'note', text: 'working · 订阅登录 · claude-opus' }], sessionId: 'c-42' },
    ],
    [
      'init without details or id',
      '{"type":"system","subtype":"init","session_id":5}',
      { beats: [{ role: 'note', text: 'working' }] },
    ],
    ['other system message', '{"type":"system","subtype":"compact_boundary"}', { beats: [] }],
    [
      'text delta',
      '{"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}}}',
      { beats: [], delta: 'Hel' },
    ],
    [
      'empty text delta',
      '{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":""}}}',
      { beats: [] },
    ],
    [
      'tool input delta',
      '{"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}}}',
      { beats: [] },
    ],
    ['message start', '{"type":"stream_event","event":{"type":"message_start","message":{}}}', { beats: [] }],
    [
      'final assistant text',
      '{"type":"assistant","message":{"content":[{"type":"text","text":"  Hello there \\n"},{"type":"text","text":"  "},{"type":"text","text":"Second"}]}}',
      { beats: [], seal: 'Hello there\n\nSecond' },
    ],
    [
      'tool use before text',
      `{"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Edit","input":{"file_path":"${DIR}/a.md"}},{"type":"text","text":"Done."}]}}`,
      { beats: [{ role: 'tool', act: 'edit', verb: 'Edit', text: 'a.md', ref: 't1' }], seal: 'Done.' },
    ],
    [
      'tool use without name or input',
      '{"type":"assistant","message":{"content":[{"type":"tool_use","input":"oops"}]}}',
      { beats: [{ role: 'tool', act: 'other', verb: 'tool', text: '' }] },
    ],
    [
      'tool result (comes back as a user message)',
      '{"type":"user","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"ok"}]}}',
      { beats: [] },
    ],
    [
      'failed tool results',
      JSON.stringify({
        type: 'user',
        message: {
          content: [
            { type: 'tool_result', tool_use_id: 't1', is_error: true, content: '<tool_use_error>nope</tool_use_error>' },
            { type: 'tool_result', tool_use_id: 't2', is_error: false, content: 'ok' },
            { type: 'tool_result', tool_use_id: 't3', is_error: true, content: 'denied' },
          ],
        },
      }),
      { beats: [], failed: ['t1', 't3'] },
    ],
    [
      'failed tool result without an id',
      '{"type":"user","message":{"content":[{"type":"tool_result","is_error":true,"content":"x"}]}}',
      { beats: [] },
    ],
    [
      'API error message',
      JSON.stringify({
        type: 'assistant',
        message: { model: '<synthetic>', content: [{ type: 'text', text: 'API Error: 400 bad  request' }] },
        is_api_error_message: true,
        api_error_status: 400,
      }),
      { beats: [{ role: 'note', text: 'API Error: 400 bad request', bad: true }] },
    ],
    [
      'synthetic message with a JSON body',
      JSON.stringify({
        type: 'assistant',
        message: {
          model: '<synthetic>',
          content: [
            { type: 'text', text: 'API Error: 529 {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}}' },
          ],
        },
      }),
      { beats: [{ role: 'note', text: 'API Error: 529 Overloaded', bad: true }] },
    ],
    [
      'API retry',
      '{"type":"system","subtype":"api_retry","attempt":3,"max_retries":10,"retry_delay_ms":2169,"error_status":null}',
      { beats: [], retry: { attempt: 3, max: 10 } },
    ],
    ['API retry without counts', '{"type":"system","subtype":"api_retry"}', { beats: [], retry: {} }],
    ['status', '{"type":"system","subtype":"status","status":"requesting"}', { beats: [] }],
    ['assistant without content list', '{"type":"assistant","message":{"content":"text"}}', { beats: [] }],
    [
      'successful result',
      '{"type":"result","subtype":"success","is_error":false,"result":"Hello","session_id":"c-42"}',
      { beats: [], done: true },
    ],
    [
      'error result',
      '{"type":"result","subtype":"error_during_execution","is_error":true,"result":"Credit   balance\\ntoo low"}',
      { beats: [{ role: 'note', text: 'Credit balance too low', bad: true }], done: true },
    ],
    [
      'error result without text',
      '{"type":"result","is_error":true}',
      { beats: [{ role: 'note', text: '这轮出错了', bad: true }], done: true },
    ],
    ['is_error without a type', '{"is_error":false}', { beats: [], done: true }],
    ['unknown type', '{"type":"rate_limit","x":1}', { beats: [] }],
    ['malformed JSON', '{"type":"assistant",', { beats: [] }],
    ['JSON that is not an object', '["assistant"]', { beats: [] }],
    ['JSON null', 'null', { beats: [] }],
  ])('%s', (_name, line, step) => {
    expect(out(line)).toEqual(step);
  });

  it('clips a long error result to 160', () => {
    const step = out(JSON.stringify({ type: 'result', is_error: true, result: 'e'.repeat(400) }));
    expect(step.beats[0].text).toBe('e'.repeat(160) + '…');
  });
});
