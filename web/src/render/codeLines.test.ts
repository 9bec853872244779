import { describe, expect, it } from 'vitest';
import { newRenderEnv } from './flow';
import { articleMarkdown } from './markdown';
import { renderArticle } from './renderArticle';
import { classicTheme } from './themes';

// Every line holding "code" below lies inside a code block as markdown-it reads it; every line
// holding "prose" does not. The passes must leave the first kind exactly as markdown-it alone
// renders it and still work on the second.
const TRICKY_FENCES: Array<[string, string, { tasks: number; tips: number; notes: number }]> = [
  [
    'a ``` line inside a ```` block',
    '````md\n```\n- [ ] code\n> [!tip] code\n[a](https://code.io)\n```\n````\n- [ ] prose',
    { tasks: 1, tips: 0, notes: 0 },
  ],
  [
    'a ``` line inside a ~~~ block',
    '~~~\n```\n- [x] code\n> [!tip] code\n~~~\n> [!tip] prose\n\n[b](https://prose.io)',
    { tasks: 0, tips: 1, notes: 1 },
  ],
  [
    'a ~~~ line inside a ``` block',
    '```\n~~~\n[a](https://code.io)\n```\n- [x] prose',
    { tasks: 1, tips: 0, notes: 0 },
  ],
  [
    'a closing fence longer than the opening one',
    '```\n- [ ] code\n`````  \n- [ ] prose',
    { tasks: 1, tips: 0, notes: 0 },
  ],
  [
    'a fence line with text after it, which does not close',
    '```\n``` not a closer\n- [ ] code\n```\n- [ ] prose',
    { tasks: 1, tips: 0, notes: 0 },
  ],
  [
    'a backtick info string holding a backtick, which opens nothing',
    '``` a`b\n- [ ] prose\n\n[a](https://prose.io)\n\n```\ncode\n```',
    { tasks: 1, tips: 0, notes: 1 },
  ],
  [
    'indented code',
    'prose\n\n    - [ ] code\n    > [!tip] code\n    [a](https://code.io)\n\n- [ ] prose',
    { tasks: 1, tips: 0, notes: 0 },
  ],
  [
    'a fence four spaces in, which is indented code',
    'prose\n\n    ```\n    [a](https://code.io)\n\n- [ ] prose\n\n```\n- [ ] code\n```',
    { tasks: 1, tips: 0, notes: 0 },
  ],
  [
    'a fence inside a list item',
    '- item\n\n  ```\n  - [ ] code\n  [a](https://code.io)\n  ```\n- [ ] prose [b](https://prose.io)',
    { tasks: 1, tips: 0, notes: 1 },
  ],
  [
    'a fence inside a quote',
    '> ```\n> [!tip] code\n> [a](https://code.io)\n> ```\n\n> [!tip] prose',
    { tasks: 0, tips: 1, notes: 0 },
  ],
  [
    'a fence left open at the end, after an outside link',
    'see [a](https://prose.io)\n\n```\n[b](https://code.io)\n- [ ] code\n\n',
    { tasks: 0, tips: 0, notes: 1 },
  ],
  [
    'a fence left open at the end without a final line break',
    '[a](https://prose.io)\n~~~~\ncode   ',
    { tasks: 0, tips: 0, notes: 1 },
  ],
];

const CODE_BLOCK = /<pre[ >][\s\S]*?<\/pre>/g;

function codeBlocksAlone(md: string): string[] {
  return articleMarkdown.render(md, newRenderEnv(classicTheme)).match(CODE_BLOCK) ?? [];
}

describe('code as markdown-it reads it', () => {
  it.each(TRICKY_FENCES)('%s: code stays code, prose still gets tasks, callouts and footnotes', (_n, md, want) => {
    const body = renderArticle(md, classicTheme, null, null, { linkFootnotes: true }).body;
    const blocks = body.match(CODE_BLOCK) ?? [];
    expect(blocks).toEqual(codeBlocksAlone(md));
    expect(blocks.length).toBeGreaterThan(0);
    const prose = body.replace(CODE_BLOCK, '');
    expect(prose).not.toContain('code');
    expect({
      tasks: (prose.match(/[☐☑]/g) ?? []).length,
      tips: (prose.match(/<blockquote data-tip/g) ?? []).length,
      notes: (prose.match(/<sup /g) ?? []).length,
    }).toEqual(want);
  });

  it('keeps the draft unchanged when only code holds links, tasks and callouts', () => {
    const md = '````\n```\n[a](https://code.io)\n- [ ] code\n> [!tip] code\n```\n````\n';
    expect(renderArticle(md, null, null, null, { linkFootnotes: true }).body).toBe(
      articleMarkdown.render(md, newRenderEnv(classicTheme)),
    );
  });
});
