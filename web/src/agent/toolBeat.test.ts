import { describe, expect, it } from 'vitest';
import { toolBeat } from './toolBeat';

const DIR = '/home/u/notes';

describe('toolBeat', () => {
  it.each([
    ['Bash', { command: `cat ${DIR}/a.md`, description: 'show' }, 'run', 'Bash', 'cat a.md'],
    ['BashOutput', { bash_id: '1' }, 'run', 'BashOutput', ''],
    ['KillShell', { shell_id: '1' }, 'run', 'KillShell', ''],
    ['Read', { file_path: `${DIR}/drafts/a.md` }, 'read', 'Read', 'drafts/a.md'],
    ['NotebookRead', { notebook_path: '/elsewhere/n.ipynb' }, 'read', 'NotebookRead', '/elsewhere/n.ipynb'],
    ['Write', { file_path: `${DIR}/b.md`, content: 'x' }, 'edit', 'Write', 'b.md'],
    ['Edit', { file_path: `${DIR}/b.md` }, 'edit', 'Edit', 'b.md'],
    ['MultiEdit', { file_path: `${DIR}/b.md` }, 'edit', 'MultiEdit', 'b.md'],
    ['NotebookEdit', { notebook_path: `${DIR}/n.ipynb` }, 'edit', 'NotebookEdit', 'n.ipynb'],
    ['Glob', { pattern: '**/*.md', path: DIR }, 'search', 'Glob', DIR],
    ['Grep', { pattern: 'TODO' }, 'search', 'Grep', 'TODO'],
    ['WebFetch', { url: 'https://x.test', prompt: 'summarise  the\npage' }, 'web', 'WebFetch', 'summarise the page'],
    ['WebSearch', { query: 'q' }, 'web', 'WebSearch', ''],
    ['Task', { description: 'check links', prompt: 'long' }, 'task', 'Task', 'check links'],
    ['TodoWrite', { todos: [] }, 'task', 'TodoWrite', ''],
    ['mcp__github__get_issue', { number: 3 }, 'mcp', 'github · get_issue', ''],
    ['Unheard', { file_path: 'x.md' }, 'other', 'Unheard', 'x.md'],
    ['constructor', {}, 'other', 'constructor', ''],
  ])('%s', (name, input, act, verb, text) => {
    expect(toolBeat(DIR, name, input)).toEqual({ role: 'tool', act, verb, text });
  });

  it('skips members that are not texts or are empty, and clips long commands', () => {
    expect(toolBeat(DIR, 'Read', { file_path: 7, path: '', notebook_path: `${DIR}/n.ipynb` }).text).toBe('n.ipynb');
    const long = toolBeat(DIR, 'Bash', { command: 'echo ' + 'a'.repeat(300) }).text;
    expect(long).toHaveLength(161);
    expect(long.endsWith('…')).toBe(true);
  });
});
