// Text passes run on the draft before markdown-it sees it. Neither adds or removes a line before
// the draft's last line, so source-line marks still point at the editor's lines. What is code is
// markdown-it's own reading of the text (codeLines): code lines are kept as they are.

import { codeLines } from './codeLines';
import { findClosingParen, splitDestAndTitle } from './syntax';

/** Host of WeChat article pages: links there stay links when outside links become footnotes. */
export const WECHAT_ARTICLE_HOST = 'mp.weixin.qq.com';

const LINK_REF_DEFINITION = /^ {0,3}\[[^\]]+\]:\s/;
const WEB_LINK = /^https?:\/\//i;
const WECHAT_LINK = /^https?:\/\/mp\.weixin\.qq\.com\//i;

function runLength(line: string, at: number): number {
  let n = 0;
  while (line.charCodeAt(at + n) === 0x60) n++;
  return n;
}

/** Index ranges [start, end) of the inline-code spans on a line: a backtick run up to the next equal run. */
function codeSpans(line: string): Array<[number, number]> {
  const spans: Array<[number, number]> = [];
  let i = 0;
  while ((i = line.indexOf('`', i)) >= 0) {
    const n = runLength(line, i);
    let j = i + n;
    let closing = -1;
    while ((j = line.indexOf('`', j)) >= 0) {
      const m = runLength(line, j);
      if (m === n) {
        closing = j;
        break;
      }
      j += m;
    }
    if (closing < 0) {
      i += n;
      continue;
    }
    spans.push([i, closing + n]);
    i = closing + n;
  }
  return spans;
}

function insideSpan(spans: Array<[number, number]>, pos: number): boolean {
  for (const [s, e] of spans) if (pos >= s && pos < e) return true;
  return false;
}

/** The "]" closing the "[" at `open`, counting nesting and skipping escaped characters; or -1. */
function findClosingBracket(line: string, open: number): number {
  let depth = 1;
  for (let i = open + 1; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c === 0x5c) i++;
    else if (c === 0x5b) depth++;
    else if (c === 0x5d && --depth === 0) return i;
  }
  return -1;
}

function isOutsideLink(dest: string): boolean {
  return WEB_LINK.test(dest) && !WECHAT_LINK.test(dest);
}

/**
 * Rewrites outside web links as numbered footnotes whose definitions (the addresses) are gathered
 * at the end; links to WeChat articles, relative and mail links stay links. Returns the text
 * unchanged when it holds no outside link.
 */
export function linkFootnotePass(markdown: string): string {
  if (markdown.indexOf('](') < 0) return markdown;
  const lines = markdown.split('\n');
  const code = codeLines(markdown, lines);
  const numbers = new Map<string, number>();
  let replaced = false;
  for (let li = 0; li < lines.length; li++) {
    const line = lines[li];
    if (line.indexOf('](') < 0 || code?.mask[li] || LINK_REF_DEFINITION.test(line)) continue;
    const spans = line.indexOf('`') >= 0 ? codeSpans(line) : [];
    let out = '';
    let copied = 0;
    let i = line.indexOf('[');
    while (i >= 0) {
      let next = i + 1;
      const prev = i > 0 ? line[i - 1] : '';
      if (prev !== '!' && prev !== '\\' && line[i + 1] !== '^' && !insideSpan(spans, i)) {
        const close = findClosingBracket(line, i);
        if (close >= 0 && line[close + 1] === '(') {
          const end = findClosingParen(line, close + 1);
          if (end >= 0) {
            const { dest } = splitDestAndTitle(line.slice(close + 2, end));
            if (isOutsideLink(dest)) {
              let n = numbers.get(dest);
              if (n === undefined) {
                n = numbers.size + 1;
                numbers.set(dest, n);
              }
              const text = line.slice(i + 1, close);
              out += line.slice(copied, i) + (text || dest) + '[^wxlink' + n + ']';
              copied = end + 1;
              replaced = true;
            }
            next = end + 1;
          }
        }
      }
      i = line.indexOf('[', next);
    }
    if (copied > 0) lines[li] = out + line.slice(copied);
  }
  if (!replaced) return markdown;
  let result: string;
  if (code?.openFence) {
    // The definitions would land inside a fence left open at the end: close it first, keeping
    // the code (trailing blank lines included) as it was.
    result = lines.join('\n');
    if (!result.endsWith('\n')) result += '\n';
    result += code.openFence + '\n';
  } else {
    result = lines.join('\n').trimEnd() + '\n';
  }
  for (const [dest, n] of numbers) result += '\n[^wxlink' + n + ']: ' + dest + '\n';
  return result;
}

const TASK_OPEN = /^([ \t]*)-[ \t]+\[ \][ \t]+/;
const TASK_DONE = /^([ \t]*)-[ \t]+\[[xX]\][ \t]+/;
const TIP_LINE = /^\s*>\s*\[!tip\]\s*(.*)$/i;

/**
 * Turns "- [ ] " and "- [x] " items into box glyphs and "> [!tip] title" lines into the comment
 * that the callout rule recognises. Code is left alone.
 */
export function taskCalloutPass(markdown: string): string {
  // Nothing to do in most drafts: skip the line walk.
  if (markdown.indexOf('[') < 0) return markdown;
  const lines = markdown.split('\n');
  const code = codeLines(markdown, lines);
  let changed = false;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (code?.mask[i]) continue;
    let m = TASK_OPEN.exec(line);
    if (m) {
      lines[i] = m[1] + '- ☐ ' + line.slice(m[0].length);
      changed = true;
      continue;
    }
    m = TASK_DONE.exec(line);
    if (m) {
      lines[i] = m[1] + '- ☑ ' + line.slice(m[0].length);
      changed = true;
      continue;
    }
    m = TIP_LINE.exec(line);
    if (m) {
      lines[i] = '> <!--TIP:' + m[1].trim().replace(/-/g, '&#45;') + '-->';
      changed = true;
    }
  }
  return changed ? lines.join('\n') : markdown;
}
