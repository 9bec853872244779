import { describe, expect, it } from 'vitest';
import { parseAgentEvent } from './event';
import type { StreamStep } from './types';

const DIR = '/home/u/notes';
const out = (line: string): StreamStep => parseAgentEvent(DIR, { runId: 'run-1', kind: 'codex', stream: 'stdout', line });
const item = (type: string, kind: string, fields: object) =>
  JSON.stringify({ type, item: { id: 'item_1', type: kind, ...fields } });

describe('codex exec --json, current form', () => {
  it.each<[string, string, StreamStep]>([
    [
      'thread started',
      '{"type":"thread.started","thread_id":"t-9"}',
      { beats: [{ role: 'note', text: 'working' }], sessionId: 't-9' },
    ],
    ['thread started without id', '{"type":"thread.started"}', { beats: [{ role: 'note', text: 'working' }] }],
    ['turn started', '{"type":"turn.started"}', { beats: [] }],
    ['turn completed', '{"type":"turn.completed","usage":{"input_tokens":1}}', { beats: [], done: true }],
    [
      'turn failed',
      '{"type":"turn.failed","error":{"message":"quota exceeded"}}',
      { beats: [{ role: 'note', text: 'quota exceeded', bad: true }], done: true },
    ],
    [
      'turn failed without message',
      '{"type":"turn.failed"}',
      { beats: [{ role: 'note', text: '这轮失败了', bad: true }], done: true },
    ],
    [
      'stream error',
      '{"type":"error","message":"stream disconnected before completion"}',
      { beats: [{ role: 'note', text: 'stream disconnected before completion', bad: true }] },
    ],
    [
      'stream error with a JSON body',
      JSON.stringify({ type: 'error', message: '{"error":{"message":"Bad  effort","type":"invalid_request_error"}}' }),
      { beats: [{ role: 'note', text: 'Bad effort', bad: true }] },
    ],
    [
      'turn failed with a JSON body after a status',
      JSON.stringify({ type: 'turn.failed', error: { message: 'unexpected status 401: {"error":{"message":"no key"}}' } }),
      { beats: [{ role: 'note', text: 'unexpected status 401: no key', bad: true }], done: true },
    ],
    [
      'stream error that only looks like JSON',
      '{"type":"error","message":"{not json}"}',
      { beats: [{ role: 'note', text: '{not json}', bad: true }] },
    ],
    [
      'reconnecting with a count',
      '{"type":"error","message":"Reconnecting... 2/5 (stream disconnected before completion)"}',
      { beats: [], retry: { attempt: 2, max: 5 } },
    ],
    [
      'reconnecting without a count',
      '{"type":"error","message":"Reconnecting... waiting for network (Connection failed)"}',
      { beats: [], retry: {} },
    ],
    ['live reply', item('item.updated', 'agent_message', { text: 'Draft so far' }), { beats: [], live: 'Draft so far' }],
    ['live reply of another item', item('item.updated', 'reasoning', { text: 'thinking' }), { beats: [] }],
    ['sealed reply', item('item.completed', 'agent_message', { text: '  Done.\n' }), { beats: [], seal: 'Done.' }],
    ['blank reply', item('item.completed', 'agent_message', { text: '  ' }), { beats: [] }],
    [
      'command started',
      item('item.started', 'command_execution', { command: '/bin/bash -lc ls', exit_code: null, status: 'in_progress' }),
      { beats: [{ role: 'tool', act: 'run', verb: 'shell', text: 'ls', ref: 'item_1', running: true }] },
    ],
    [
      'mcp call started',
      item('item.started', 'mcp_tool_call', { server: 'github', tool: 'get_issue', status: 'in_progress' }),
      { beats: [{ role: 'tool', act: 'mcp', verb: 'github', text: 'get_issue', ref: 'item_1', running: true }] },
    ],
    ['reply started', item('item.started', 'agent_message', { text: '' }), { beats: [] }],
    [
      'command started without an id',
      JSON.stringify({ type: 'item.started', item: { type: 'command_execution', command: 'ls' } }),
      { beats: [] },
    ],
    [
      'command declined',
      item('item.completed', 'command_execution', { command: 'rm -rf x', exit_code: null, status: 'declined' }),
      { beats: [{ role: 'tool', act: 'run', verb: 'shell', text: 'rm -rf x', ref: 'item_1', bad: true }] },
    ],
    [
      'mcp call failed',
      item('item.completed', 'mcp_tool_call', { server: 'github', tool: 'get_issue', status: 'failed' }),
      { beats: [{ role: 'tool', act: 'mcp', verb: 'github', text: 'get_issue', ref: 'item_1', bad: true }] },
    ],
    [
      'file change failed',
      item('item.completed', 'file_change', { changes: [{ path: `${DIR}/a.md` }], status: 'failed' }),
      { beats: [{ role: 'tool', act: 'edit', verb: 'edit', text: 'a.md', ref: 'item_1', bad: true }] },
    ],
    [
      'command exit 0',
      item('item.completed', 'command_execution', { command: `bash -lc 'cat ${DIR}/a.md'`, exit_code: 0 }),
      { beats: [{ role: 'tool', act: 'run', verb: 'shell', text: 'cat a.md', ref: 'item_1' }] },
    ],
    [
      'command without exit code',
      item('item.completed', 'command_execution', { command: 'ls', exit_code: null }),
      { beats: [{ role: 'tool', act: 'run', verb: 'shell', text: 'ls', ref: 'item_1' }] },
    ],
    [
      'command exit 2',
      item('item.completed', 'command_execution', { command: "/bin/bash -lc 'grep x nope.md'", exit_code: 2 }),
      { beats: [{ role: 'tool', act: 'run', verb: 'shell', text: 'grep x nope.md（退出 2）', bad: true, ref: 'item_1' }] },
    ],
    [
      'file change',
      item('item.completed', 'file_change', {
        changes: [{ path: `${DIR}/a.md`, kind: 'update' }, { path: '/tmp/b.md' }, { kind: 'add' }],
      }),
      { beats: [{ role: 'tool', act: 'edit', verb: 'edit', text: 'a.md、/tmp/b.md', ref: 'item_1' }] },
    ],
    ['file change without entries', item('item.completed', 'file_change', { changes: [] }), { beats: [] }],
    [
      'mcp tool call',
      item('item.completed', 'mcp_tool_call', { server: 'github', tool: 'get_issue' }),
      { beats: [{ role: 'tool', act: 'mcp', verb: 'github', text: 'get_issue', ref: 'item_1' }] },
    ],
    [
      'mcp tool call without names',
      item('item.completed', 'mcp_tool_call', {}),
      { beats: [{ role: 'tool', act: 'mcp', verb: 'mcp', text: '', ref: 'item_1' }] },
    ],
    [
      'web search',
      item('item.completed', 'web_search', { query: 'wechat  markdown' }),
      { beats: [{ role: 'tool', act: 'web', verb: 'search', text: 'wechat markdown', ref: 'item_1' }] },
    ],
    // An error item is a warning codex carries on after, such as missing model metadata.
    ['error item', item('item.completed', 'error', {}), { beats: [{ role: 'note', text: '出错了' }] }],
    ['reasoning item', item('item.completed', 'reasoning', { text: 'hmm' }), { beats: [] }],
    ['completed without item', '{"type":"item.completed"}', { beats: [] }],
    ['unknown type', '{"type":"session.configured","x":{}}', { beats: [] }],
    ['not JSON', 'codex: starting', { beats: [] }],
    ['a JSON number', '42', { beats: [] }],
  ])('%s', (_name, line, step) => {
    expect(out(line)).toEqual(step);
  });
});

describe('codex exec --json, older form', () => {
  it.each<[string, string, StreamStep]>([
    [
      'configuration summary',
      '{"model":"gpt-5","provider":"openai","sandbox":"danger-full-access"}',
      { beats: [{ role: 'note', text: 'working · gpt-5 · openai' }] },
    ],
    [
      'configuration summary without provider',
      '{"model":"gpt-5","provider":""}',
      { beats: [{ role: 'note', text: 'working · gpt-5' }] },
    ],
    ['prompt echo', '{"prompt":"hello"}', { beats: [] }],
    ['task started', '{"id":"0","msg":{"type":"task_started"}}', { beats: [] }],
    ['reply', '{"id":"0","msg":{"type":"agent_message","message":" Fixed it. "}}', { beats: [], seal: 'Fixed it.' }],
    ['blank reply', '{"id":"0","msg":{"type":"agent_message","message":""}}', { beats: [] }],
    [
      'command as a list',
      `{"id":"0","msg":{"type":"exec_command_begin","command":["bash","-lc","ls ${DIR}/img"],"cwd":"${DIR}"}}`,
      { beats: [{ role: 'tool', act: 'run', verb: 'shell', text: 'bash -lc ls img' }] },
    ],
    [
      'command as text',
      '{"id":"0","msg":{"type":"exec_command_begin","command":"git status"}}',
      { beats: [{ role: 'tool', act: 'run', verb: 'shell', text: 'git status' }] },
    ],
    ['command end', '{"id":"0","msg":{"type":"exec_command_end","exit_code":1}}', { beats: [] }],
    [
      'patch',
      `{"id":"0","msg":{"type":"patch_apply_begin","changes":{"${DIR}/a.md":{"update":{}},"${DIR}/img/b.png":{"add":{}}}}}`,
      { beats: [{ role: 'tool', act: 'edit', verb: 'edit', text: 'a.md、img/b.png' }] },
    ],
    ['patch without changes', '{"id":"0","msg":{"type":"patch_apply_begin","changes":{}}}', { beats: [] }],
    [
      'error',
      '{"id":"0","msg":{"type":"error","message":"stream disconnected"}}',
      { beats: [{ role: 'note', text: 'stream disconnected', bad: true }] },
    ],
    ['error without message', '{"id":"0","msg":{"type":"error"}}', { beats: [{ role: 'note', text: '出错了', bad: true }] }],
    ['task complete', '{"id":"0","msg":{"type":"task_complete","last_agent_message":"x"}}', { beats: [], done: true }],
    ['unknown msg type', '{"id":"0","msg":{"type":"token_count"}}', { beats: [] }],
    ['msg that is not an object', '{"id":"0","msg":"text","type":"turn.completed"}', { beats: [] }],
  ])('%s', (_name, line, step) => {
    expect(out(line)).toEqual(step);
  });
});
