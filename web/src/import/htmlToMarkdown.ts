// Converts an article's DOM into the Markdown subset the article renderer reads back.
// Pure: it reads the tree and the page URL, nothing else.

import { CODE_BREAK, INDENT, maskCode, stripMarks, unmask } from './marks';
import { codeFence, codeSpan, collapseSpaces, escapeMarkdown, markdownDestination } from './markdownText';
import { resolveLink, type ConvertContext } from './resolveLink';
import { closingTidy, foldBlankLines } from './tidy';

const TEXT_NODE = 3;
const ELEMENT_NODE = 1;

const SKIPPED = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'IFRAME', 'SVG', 'CANVAS', 'VIDEO', 'AUDIO']);
const HEADING_LEVELS = new Map([
  ['H1', 1],
  ['H2', 2],
  ['H3', 3],
  ['H4', 4],
  ['H5', 5],
  ['H6', 6],
]);
const BLOCK_CONTAINERS = new Set(['P', 'DIV', 'SECTION', 'ARTICLE', 'HEADER', 'FOOTER', 'FIGURE', 'FIGCAPTION', 'ADDRESS']);
const WRAPPERS = new Map([
  ['STRONG', '**'],
  ['B', '**'],
  ['EM', '*'],
  ['I', '*'],
  ['DEL', '~~'],
  ['S', '~~'],
  ['STRIKE', '~~'],
]);

export function htmlToMarkdown(element: Element, baseUrl: string): string {
  return closingTidy(convertNode(element, { base: baseUrl }));
}

function tagOf(element: Element): string {
  return element.tagName.toUpperCase();
}

function block(text: string): string {
  return '\n\n' + text + '\n\n';
}

// Read from the attribute itself, so that every DOM implementation agrees on it.
function hiddenByStyle(element: Element): boolean {
  const style = element.getAttribute('style');
  if (!style) return false;
  let display = '';
  let important = false;
  for (const declaration of style.split(';')) {
    const colon = declaration.indexOf(':');
    if (colon < 0 || declaration.slice(0, colon).trim().toLowerCase() !== 'display') continue;
    let value = declaration
      .slice(colon + 1)
      .trim()
      .toLowerCase();
    const isImportant = /!\s*important$/.test(value);
    if (isImportant) value = value.replace(/!\s*important$/, '').trim();
    if (important && !isImportant) continue;
    display = value;
    important = isImportant;
  }
  return display === 'none';
}

function isInsidePre(element: Element): boolean {
  for (let up = element.parentElement; up; up = up.parentElement) if (tagOf(up) === 'PRE') return true;
  return false;
}

function wrapped(text: string, mark: string): string {
  return text === '' ? '' : mark + text + mark;
}

export function convertNode(node: Node, context: ConvertContext): string {
  if (node.nodeType === TEXT_NODE) return escapeMarkdown(collapseSpaces(stripMarks(node.nodeValue ?? '')));
  if (node.nodeType !== ELEMENT_NODE) return '';
  const element = node as Element;
  const tag = tagOf(element);
  if (SKIPPED.has(tag) || hiddenByStyle(element)) return '';

  const level = HEADING_LEVELS.get(tag);
  if (level) {
    const text = unmask(convertChildren(element, context)).replace(/\s+/g, ' ').trim();
    return text === '' ? '' : block('#'.repeat(level) + ' ' + text);
  }
  const mark = WRAPPERS.get(tag);
  if (mark) return wrapped(convertChildren(element, context).trim(), mark);

  switch (tag) {
    case 'BR':
      return '\n';
    case 'HR':
      return block('---');
    case 'IMG':
      return convertImage(element, context);
    case 'A': {
      const text = convertChildren(element, context).trim();
      if (text === '') return '';
      const address = resolveLink(element.getAttribute('href'), context);
      return address ? `[${text}](${markdownDestination(address)})` : text;
    }
    case 'CODE': {
      if (isInsidePre(element)) return '';
      const text = collapseSpaces(stripMarks(element.textContent ?? '')).trim();
      return text === '' ? '' : codeSpan(text);
    }
    case 'PRE':
      return convertPre(element);
    case 'BLOCKQUOTE':
      return convertQuote(element, context);
    case 'UL':
    case 'OL':
      return convertList(element, context);
    case 'LI': {
      const text = convertChildren(element, context).trim();
      return text === '' ? '' : block(text);
    }
    case 'TABLE':
      return convertTable(element, context);
  }
  const inner = convertChildren(element, context);
  return BLOCK_CONTAINERS.has(tag) ? block(inner) : inner;
}

export function convertChildren(element: Element, context: ConvertContext): string {
  let out = '';
  for (const child of Array.from(element.childNodes)) out += convertNode(child, context);
  return out;
}

function convertImage(image: Element, context: ConvertContext): string {
  // Lazily loaded pages keep the real address in data-src; its presence wins even when it is empty.
  const source = image.hasAttribute('data-src') ? image.getAttribute('data-src') : image.getAttribute('src');
  const address = resolveLink(source, context);
  if (!address) return '';
  const alt = escapeMarkdown(collapseSpaces(stripMarks(image.getAttribute('alt') ?? '')).trim());
  return block(`![${alt}](${markdownDestination(address)})`);
}

// The code of a "pre". Some editors write one "code" element per line with nothing between
// them; those lines are set apart by line breaks instead of running together.
function preText(pre: Element): string {
  const lines = Array.from(pre.children).filter((child) => tagOf(child) === 'CODE');
  if (lines.length < 2) return pre.textContent ?? '';
  let out = '';
  let previousLine: string | null = null;
  let sincePrevious = '';
  for (const child of Array.from(pre.childNodes)) {
    if (child.nodeType !== TEXT_NODE && child.nodeType !== ELEMENT_NODE) continue;
    const text = child.textContent ?? '';
    if (child.nodeType === ELEMENT_NODE && tagOf(child as Element) === 'CODE') {
      if (previousLine !== null && !previousLine.endsWith('\n') && !sincePrevious.includes('\n')) out += '\n';
      previousLine = text;
      sincePrevious = '';
    } else {
      sincePrevious += text;
    }
    out += text;
  }
  return out;
}

function convertPre(pre: Element): string {
  // A CR reaches the text only as a character reference ("&#13;", as some pages write line ends):
  // in the draft it would be one more line end.
  const code = stripMarks(preText(pre))
    .replace(/\r\n?/g, '\n')
    .replace(/\u00a0/g, ' ')
    .trimEnd();
  if (code === '') return '';
  const fence = codeFence(code);
  return block(fence + '\n' + maskCode(code) + '\n' + fence);
}

function convertQuote(quote: Element, context: ConvertContext): string {
  // Tidied before prefixing: once the lines carry ">", blank runs can no longer be folded.
  const text = foldBlankLines(convertChildren(quote, context)).trim();
  if (text === '') return '';
  const parts = text.split(/(\n|\uFDD3)/);
  for (let i = 0; i < parts.length; i += 2) parts[i] = ('> ' + parts[i]).replace(/[\s\uFDD0]+$/, '');
  return block(parts.join(''));
}

export function convertList(list: Element, context: ConvertContext): string {
  const ordered = tagOf(list) === 'OL';
  let counter = 1;
  const items: string[] = [];
  for (const child of Array.from(list.children)) {
    if (tagOf(child) !== 'LI') continue;
    const text = convertChildren(child, context).trim();
    if (text === '') continue;
    const marker = ordered ? `${counter++}. ` : '- ';
    const indent = INDENT.repeat(marker.length);
    // Leading spaces of a continuation line are dropped here; the indentation takes their place.
    items.push(marker + text.replace(/\n[ \t]*/g, '\n' + indent).replace(/\uFDD3/g, CODE_BREAK + indent));
  }
  return items.length === 0 ? '' : block(items.join('\n'));
}

function collectRows(element: Element, rows: Element[]): void {
  for (const child of Array.from(element.children)) {
    if (tagOf(child) === 'TR') rows.push(child);
    collectRows(child, rows);
  }
}

function cellText(cell: Element, context: ConvertContext): string {
  return unmask(convertChildren(cell, context))
    .replace(/\s*\n\s*/g, ' ')
    .replace(/\|/g, '\\|')
    .trim();
}

export function convertTable(table: Element, context: ConvertContext): string {
  const found: Element[] = [];
  collectRows(table, found);
  const rows = found
    .map((row) =>
      Array.from(row.children)
        .filter((cell) => tagOf(cell) === 'TD' || tagOf(cell) === 'TH')
        .map((cell) => cellText(cell, context)),
    )
    .filter((cells) => cells.length > 0);
  if (rows.length === 0) return '';
  const width = rows[0].length;
  if (width < 2 || rows.some((cells) => cells.length !== width)) {
    return block(rows.map((cells) => cells.join(' ')).join('\n\n'));
  }
  const line = (cells: string[]) => '| ' + cells.join(' | ') + ' |';
  const [head, ...body] = rows;
  return block([line(head), line(head.map(() => '---')), ...body.map(line)].join('\n'));
}
