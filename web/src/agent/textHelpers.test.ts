import { describe, expect, it } from 'vitest';
import {
  authLabel,
  cleanStderr,
  clipText,
  cutUnits,
  hideWorkspace,
  mcpToolLabel,
  stderrKey,
  unwrapShell,
  errorMessage,
  workspaceRelative,
} from './textHelpers';

const DIR = '/home/u/notes';

describe('clipText', () => {
  it.each([
    ['  a \n\t b  ', 76, 'a b'],
    ['abcdef', 6, 'abcdef'],
    ['abcdefg', 6, 'abcdef…'],
    ['短文本测试', 3, '短文本…'],
    ['', 5, ''],
  ])('%j cut at %i', (text, max, out) => {
    expect(clipText(text, max)).toBe(out);
  });

  it('defaults to 76 code units', () => {
    expect(clipText('x'.repeat(77))).toBe('x'.repeat(76) + '…');
    expect(clipText('x'.repeat(76))).toBe('x'.repeat(76));
  });

  it('never leaves half of a surrogate pair', () => {
    const clipped = clipText('ab😀cd', 3);
    expect(clipped).toBe('ab…');
    expect(cutUnits('😀😀', 3)).toBe('😀');
    expect(() => encodeURIComponent(clipped)).not.toThrow();
  });
});

describe('workspace paths', () => {
  it.each([
    ['', ''],
    [`${DIR}/a/b.md`, 'a/b.md'],
    [`${DIR}-other/b.md`, `${DIR}-other/b.md`],
    [DIR, DIR],
    ['/etc/hosts', '/etc/hosts'],
  ])('workspaceRelative(%j)', (path, out) => {
    expect(workspaceRelative(DIR, path)).toBe(out);
  });

  it('workspaceRelative with no workspace keeps the path', () => {
    expect(workspaceRelative('', '/a/b')).toBe('/a/b');
  });

  it.each([
    [`cat ${DIR}/a.md ${DIR}/b.md`, 'cat a.md b.md'],
    [`ls ${DIR}`, 'ls .'],
    ['echo hi', 'echo hi'],
  ])('hideWorkspace(%j)', (text, out) => {
    expect(hideWorkspace(DIR, text)).toBe(out);
  });

  it('hideWorkspace with no workspace keeps the text', () => {
    expect(hideWorkspace('', '/x/y')).toBe('/x/y');
  });
});

describe('unwrapShell', () => {
  it.each([
    ["bash -lc 'ls -la'", 'ls -la'],
    ['/bin/zsh -c \'echo "hi" | wc\'', 'echo "hi" | wc'],
    ["/usr/bin/sh -lc 'a\nb'", 'a\nb'],
    ["bash -lc 'ls' && rm x", "bash -lc 'ls' && rm x"],
    ['/bin/bash -lc ls', 'ls'],
    ['/bin/bash -lc "printf \'# Notes\\\\n\' > notes.md"', "printf '# Notes\\n' > notes.md"],
    ['bash -lc "say \\"hi\\" \\$HOME \\`x\\` \\q"', 'say "hi" $HOME `x` \\q'],
    ['bash -lc "echo $HOME"', 'bash -lc "echo $HOME"'],
    ['bash -lc "echo `date`"', 'bash -lc "echo `date`"'],
    ["bash -lc 'it'\\''s'", "it's"],
    ['bash -lc ls\\ -la', 'ls -la'],
    ['bash -lc ls -la', 'bash -lc ls -la'],
    ['bash -lc ~/x', 'bash -lc ~/x'],
    ['bash -lc "unclosed', 'bash -lc "unclosed'],
    ["bash -lc 'unclosed", "bash -lc 'unclosed"],
    ["bash -lc 'a' 'b'", "bash -lc 'a' 'b'"],
    ["bash -lc ''", "bash -lc ''"],
    ["python -c 'print(1)'", "python -c 'print(1)'"],
    ['git status', 'git status'],
  ])('%j', (command, out) => {
    expect(unwrapShell(command)).toBe(out);
  });
});

describe('errorMessage', () => {
  it.each([
    ['{"error":{"message":"Bad effort","type":"invalid_request_error"}}', 'Bad effort'],
    ['{"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}}', 'Overloaded'],
    ['{"message":"plain"}', 'plain'],
    ['{"error":"quota"}', 'quota'],
    ['API Error: 529 {"type":"error","error":{"message":"Overloaded"}}', 'API Error: 529 Overloaded'],
    ['{"error":{"code":1}}', '{"error":{"code":1}}'],
    ['{broken', '{broken'],
    ['see {x} here', 'see {x} here'],
    ['no body at all', 'no body at all'],
  ])('%j', (text, out) => {
    expect(errorMessage(text)).toBe(out);
  });
});

describe('labels', () => {
  it.each([
    ['mcp__github__create_issue', 'github · create_issue'],
    ['mcp__srv__a__b', 'srv · a b'],
    ['mcp__srv', 'srv ·'],
    ['plain', 'plain'],
  ])('mcpToolLabel(%j)', (name, out) => {
    expect(mcpToolLabel(name)).toBe(out);
  });

  it.each([
    [undefined, ''],
    [3, ''],
    ['', ''],
    ['none', '订阅登录'],
    ['ANTHROPIC_API_KEY', 'API key'],
    ['ANTHROPIC_AUTH_TOKEN', 'API key'],
    ['apiKeyHelper', 'API key · apiKeyHelper'],
    ['/login managed key', 'API key · /login managed key'],
  ])('authLabel(%j)', (source, out) => {
    expect(authLabel(source)).toBe(out);
  });
});

describe('standard error lines', () => {
  it.each([
    ['2025-09-01T10:20:30.123456Z ERROR codex_core::exec: sandbox denied ', 'sandbox denied'],
    ['2025-09-01T10:20:30Z  WARN codex_exec:   slow', 'slow'],
    ['2025-09-01T10:20:30.1Z INFO codex_core::client:', ''],
    ['Reading additional input from stdin...', ''],
    ['  plain warning  ', 'plain warning'],
    ['2025-09-01 ERROR x: not a log prefix', '2025-09-01 ERROR x: not a log prefix'],
  ])('cleanStderr(%j)', (line, out) => {
    expect(cleanStderr(line)).toBe(out);
  });

  it('collapses paths and numbers into one key', () => {
    const a = stderrKey('error at /home/u/notes/a.md:12: bad');
    const b = stderrKey('error at /tmp/x/b.md:345: bad');
    expect(a).toBe(b);
    expect(a).toBe('error at …:#: bad');
    expect(stderrKey('other error')).not.toBe(a);
  });
});
