// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { articleChunks, splitTopLevel } from './articleChunks';
import { renderArticle } from './renderArticle';
import { previewSafeNodes } from './sanitize';

// A log pasted into a draft: one paragraph of thousands of soft-broken lines, some of them with
// inline code or emphasis that runs over a line end.
function log(lines: number, edit?: { at: number; text: string }): string {
  const out: string[] = ['# 日志', ''];
  for (let i = 0; i < lines; i++) {
    let line = `${i},2026-12-${String((i % 28) + 1).padStart(2, '0')},sensor-${i % 97},ok,${(i * 7919) % 100000}`;
    if (i % 50 === 7) line += ' **held';
    if (i % 50 === 8) line = 'over** ' + line + ' `a`';
    out.push(line);
  }
  if (edit) {
    const [first, ...more] = edit.text.split('\n');
    out[1 + edit.at] += first;
    out.splice(2 + edit.at, 0, ...more);
  }
  return out.join('\n') + '\n';
}

const keys = (md: string) => articleChunks(renderArticle(md).body).map((c) => c.key);
/** Characters of the keys in `b` that `a` does not have: what the preview builds anew. */
const changed = (a: string[], b: string[]) => b.filter((k) => !a.includes(k)).reduce((n, k) => n + k.length, 0);

describe('a paragraph of thousands of lines', () => {
  const lines = 6000;
  const before = keys(log(lines));

  it('is shown in parts, each one whole', () => {
    expect(before.length).toBeGreaterThan(10);
    for (const key of before) expect(splitTopLevel(key)).toHaveLength(1);
    const shown = (html: string) => {
      const box = document.createElement('div');
      for (const key of articleChunks(html)) box.append(...previewSafeNodes(document, key.key));
      return box.textContent;
    };
    const whole = document.createElement('div');
    const body = renderArticle(log(lines)).body;
    whole.append(...previewSafeNodes(document, body));
    expect(shown(body)).toBe(whole.textContent);
  });

  it.each([
    ['a key at the end of a line', { at: 3000, text: '字' }],
    ['a hundred lines pasted', { at: 3000, text: '\n' + Array.from({ length: 100 }, (_, i) => `pasted ${i * 13},x`).join('\n') }],
  ])('changes only the parts about an edit: %s', (_what, edit) => {
    const after = keys(log(lines, edit));
    expect(changed(before, after)).toBeGreaterThan(0);
    expect(changed(before, after)).toBeLessThan(after.join('').length / 5);
  });
});
