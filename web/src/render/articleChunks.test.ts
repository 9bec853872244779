import { parse, serialize, type DefaultTreeAdapterTypes } from 'parse5';
import { describe, expect, it } from 'vitest';
import { splitTopLevel } from './articleChunks';
import { renderArticle } from './renderArticle';

/**
 * The body the parser makes of `html`, as the preview's sanitiser parses a piece. (jsdom's own
 * tree puts text a table pushes out after the table, where the parser puts it before.)
 */
function parsed(html: string): string {
  const doc = parse('<!DOCTYPE html><body>' + html, { scriptingEnabled: false });
  const root = doc.childNodes[1] as DefaultTreeAdapterTypes.Element;
  return serialize(root.childNodes[1] as DefaultTreeAdapterTypes.Element);
}

/** HTML without the renderer's line marks, which differ where a block starts on another line. */
const unmarked = (html: string) => html.replace(/ data-line="\d+"/g, '');

/** A draft of real Markdown whose own HTML, in one block near its start, is `raw`. */
function draft(raw: string): string[] {
  const para = (i: number) => `第${i}段，说明 **要点** 与 [链接](https://example.com/${i})。`;
  const table = ['| 名 | 值 |', '|---|---|', ...Array.from({ length: 40 }, (_, i) => `| 行${i} | ${i} |`)].join('\n');
  const list = Array.from({ length: 40 }, (_, i) => `- 项${i}，带 \`code\``).join('\n');
  return [
    '## 开头',
    para(0),
    raw,
    ...Array.from({ length: 20 }, (_, i) => para(i + 1)),
    table,
    '> 引用\n> 两行',
    list,
    ...Array.from({ length: 20 }, (_, i) => para(i + 30)),
  ];
}

describe('the pieces of a draft whose own HTML the parser takes otherwise than its tags say', () => {
  it.each([
    ['table tags in a list item', '- writes "<thead>", "</thead>" and "<tr>" in a table’s rules\n- and "<td>" too'],
    ['a cell’s tags in a sentence', 'Its "<td>" and "</table>" close nothing here.'],
    ['table tags in a table cell', '| a | b |\n|---|---|\n| "<tr>" | "</td>" and "<caption>" |'],
    ['svg and math in a sentence', 'The "<svg>" and "<math>" tags open foreign content.'],
    ['a script in svg in a sentence', 'An "<svg>" may hold a "<script>" of its own.'],
    ['a select and a style in it', 'A "<select>" holds no "<style>", and "</select>" closes it.'],
    ['the body’s own tags', 'Write "</body>" and then "<body>" and "<frameset>".'],
    ['a form closed by its paragraph', 'A "<form>" here, and more text after it.\n\n- "</form>" in an item'],
  ])('parse as the whole, none larger than the draft’s largest block: %s', (_what, raw) => {
    const blocks = draft(raw);
    const html = renderArticle(blocks.join('\n\n')).body;
    const pieces = splitTopLevel(html);
    expect(pieces.join('')).toBe(html);
    expect(pieces.map(parsed).join('')).toBe(parsed(html));
    const largest = Math.max(...blocks.map((b) => unmarked(renderArticle(b).body).length));
    expect(Math.max(...pieces.map((p) => unmarked(p).length))).toBeLessThanOrEqual(largest);
  });
});
