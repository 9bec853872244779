import { describe, expect, it } from 'vitest';
import { RELATIVE_LINE, splitArticle } from './articleChunks';
import { renderArticle } from './renderArticle';
import { applySplitEdit, applyStringEditToParts, bodyFrame, bodyOf, partsOf, splitEdit, stringEdit } from './workerDelta';

const long = 'a'.repeat(9000);

describe('string edits', () => {
  it.each([
    ['nothing before', null, 'abc'],
    ['the same', 'abc', 'abc'],
    ['a new start', 'xbc', 'abc'],
    ['a new end', 'abx', 'abcd'],
    ['a middle across blocks', long + 'x' + long, long + 'yz' + long],
    ['a repeat grown', 'aaaa', 'aaaaaa'],
    ['a repeat shrunk', long + long, long],
    ['nothing left', 'abc', ''],
  ])('give back the next string from the one before: %s', (_what, prev, next) => {
    const edit = stringEdit(prev, next);
    expect(applyStringEditToParts(prev === null ? null : partsOf(prev), edit).whole).toBe(next);
    expect(edit.head + edit.tail + edit.middle.length).toBe(next.length);
  });

  it('give the same strings kept as parts, through many edits', () => {
    let text = long + 'b' + long;
    let parts = partsOf(text);
    for (let i = 0; i < 80; i++) {
      const at = (i * 997) % text.length;
      const next = text.slice(0, at) + String(i) + text.slice(at + (i % 3));
      parts = applyStringEditToParts(parts, stringEdit(text, next));
      expect(parts.whole).toBe(next);
      expect(parts.parts.join('')).toBe(next);
      text = next;
    }
    expect(parts.parts.length).toBeLessThanOrEqual(32);
  });

  it('carry only what changed', () => {
    expect(stringEdit(long + 'x' + long, long + 'yz' + long).middle).toBe('yz');
  });
});

describe('split edits', () => {
  const body = (md: string) => renderArticle(md).body;
  const base = '# 题\n\n' + Array.from({ length: 30 }, (_, i) => `第 ${i} 段`).join('\n\n');
  it.each([
    ['nothing before', null, base, 'shift'],
    ['a paragraph changed', base, base.replace('第 7 段', '第七段'), 'shift'],
    ['lines added above the rest', base, base.replace('第 3 段', '第 3 段\n\n新段\n\n又一段'), 'shift'],
    ['a new title and ending', base, base.replace('# 题', '# 新题') + '\n\n结尾', 'shift'],
    ['everything else', base, '- 列表', 'shift'],
    ['the first line moved down, its base of 0 with it', '第一段\n\n第二段', '\n\n第一段\n\n第二段', 'bases'],
    ['two paragraphs far apart changed', base, base.replace('第 3 段', '第三段').replace('第 25 段', '第二十五段'), 'shift'],
    [
      'a paragraph longer, one below it changed',
      base,
      base.replace('第 3 段', '第\n3 段').replace('第 25 段', '第二十五段'),
      'bases',
    ],
  ])('give back the next split from the one before: %s', (_what, prev, next, form) => {
    const was = prev === null ? null : splitArticle(body(prev));
    const now = splitArticle(body(next));
    const edit = splitEdit(was, now);
    expect(applySplitEdit(was, edit)).toEqual(now);
    // With as many chunks between as before, only the changed ones cross.
    const between = now.chunks.slice(edit.head, now.chunks.length - edit.tail);
    const same = was?.chunks.length === now.chunks.length ? was.chunks : null;
    expect(edit.fresh).toEqual(same ? between.filter((c, i) => same[edit.head + i].key !== c.key) : between);
    // Every base crosses only when the kept chunks did not simply move.
    expect(edit.bases ? 'bases' : 'shift').toBe(form);
  });
});

describe('bodies put together from their pieces', () => {
  const body = (md: string) => renderArticle(md).body;
  it.each([
    ['a titled article', body('# 题\n\n第一段\n\n## 节\n\n- 项')],
    ['one with no title', body('第一段\n\n> 引用')],
    ['a title further down', body('开头\n\n# 题\n\n结尾')],
    ['nothing', ''],
    ['a mark written with a leading zero', '<p data-line="3">a</p><p data-line="007">b</p>'],
    ['a negative mark inside a marked piece', '<div data-line="9"><p data-line="-1">b</p></div>'],
    ['a mark written as a relative one', `<p data-line="3">a</p><p data-line="${RELATIVE_LINE}2">b</p>`],
    ['one inside a marked piece', `<div data-line="9"><p data-line="${RELATIVE_LINE}1">b</p></div>`],
  ])('give back the body: %s', (_what, html) => {
    const split = splitArticle(html);
    const frame = bodyFrame(html, split);
    expect(frame).not.toBeNull();
    expect(bodyOf(split, frame!)).toBe(html);
  });
});
