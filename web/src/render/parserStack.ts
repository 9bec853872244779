// The HTML parser's stack of open elements and its list of active formatting elements as the
// browser keeps them in a document's body, followed for the tags an article is made of. The
// draft's own raw HTML can close elements the renderer opened ("</li>" in a sentence), leave one
// open ("<COPYRIGHT HOLDER>" in a licence) or open a link that never closes ('<a name="x" />'):
// the parser then closes more or less than the tags say, and reopens formatting elements in the
// text after them, and what the article's top level is depends on how it did. Only the body's own
// rules are followed: a table, a form, a select, foreign content and the like have rules of their
// own, and a caller stops following there.

import { FORMATTING_TAGS, RAW_TEXT_TAGS, VOID_TAGS } from './htmlTags';

const HEADINGS = new Set(['h1', 'h2', 'h3', 'h4', 'h5', 'h6']);

/** Blocks whose start tag closes an open paragraph, and whose end tag closes what is open inside them. */
const BLOCKS = new Set([
  'address',
  'article',
  'aside',
  'blockquote',
  'center',
  'details',
  'dialog',
  'dir',
  'div',
  'dl',
  'fieldset',
  'figcaption',
  'figure',
  'footer',
  'header',
  'hgroup',
  'listing',
  'main',
  'menu',
  'nav',
  'ol',
  'pre',
  'search',
  'section',
  'summary',
  'ul',
]);

/** Elements the parser closes of itself where another one's end tag needs them closed. */
const IMPLIED_END = new Set(['dd', 'dt', 'li', 'p']);

/** Elements that stay open no time: void ones, and text elements whose end the caller finds itself. */
const NOT_KEPT_OPEN = new Set([...VOID_TAGS, ...RAW_TEXT_TAGS]);

/** Of those, the ones whose start tag first reopens the formatting elements, as text does. */
const REOPENS = new Set(['area', 'br', 'embed', 'img', 'input', 'wbr', 'xmp']);

/** Start tags with rules of their own (tables, forms, selects, foreign content, frames and the like): not followed. */
const NOT_FOLLOWED = new Set([
  'applet',
  'basefont',
  'bgsound',
  'body',
  'button',
  'caption',
  'col',
  'colgroup',
  'form',
  'frame',
  'frameset',
  'head',
  'html',
  'image',
  'keygen',
  'marquee',
  'math',
  // Its content is markup where the sanitiser's document runs no scripts.
  'noscript',
  'object',
  'optgroup',
  'option',
  'plaintext',
  'rb',
  'rp',
  'rt',
  'rtc',
  'select',
  'svg',
  'table',
  'tbody',
  'td',
  'template',
  'tfoot',
  'th',
  'thead',
  'tr',
]);

/** The parser's special elements: an end tag of another element stops at them. */
const SPECIAL = new Set([...BLOCKS, ...HEADINGS, ...NOT_KEPT_OPEN, ...NOT_FOLLOWED, 'dd', 'dt', 'li', 'p']);
for (const name of ['dialog', 'image', 'math', 'svg', 'option', 'optgroup', 'rb', 'rp', 'rt', 'rtc']) SPECIAL.delete(name);

/** An element the parser holds open; each one made is an object of its own. */
interface Open {
  name: string;
}

/** The parser's state in the body: its stack of open elements and its active formatting elements. */
export interface ParserStack {
  stack: Open[];
  formatting: Open[];
}

/** The parser's state where `names` are open, each opened plainly (see `opensPlainly`). */
export function parserStackOf(names: readonly string[]): ParserStack {
  const stack = names.map((name) => ({ name }));
  return { stack, formatting: stack.filter((e) => FORMATTING_TAGS.has(e.name)) };
}

/** Whether the parser is back at the top of the body, with nothing to reopen. */
export function atTop(s: ParserStack): boolean {
  return s.stack.length === 0 && s.formatting.length === 0;
}

/**
 * Whether the parser, its stack of open elements `names` and every formatting element in it open,
 * takes the start tag `name` in by just opening it (one of NOT_KEPT_OPEN closing again at once).
 */
export function opensPlainly(names: readonly string[], name: string): boolean {
  if (NOT_FOLLOWED.has(name)) return false;
  if (FORMATTING_TAGS.has(name)) return !((name === 'a' || name === 'nobr') && names.includes(name));
  if (BLOCKS.has(name) || HEADINGS.has(name) || IMPLIED_END.has(name) || name === 'hr' || name === 'xmp') {
    if (names.includes('p')) return false;
    if (HEADINGS.has(name)) return !HEADINGS.has(names[names.length - 1]);
    if (name === 'li' || name === 'dd' || name === 'dt') return itemToClose(names, name) < 0;
  }
  return !['image', 'math', 'svg', 'option', 'optgroup', 'rb', 'rp', 'rt', 'rtc'].includes(name);
}

/** The open item a new item `name` closes: where it stands in `names`, or -1. */
function itemToClose(names: readonly string[], name: string): number {
  const same = name === 'li' ? (n: string) => n === 'li' : (n: string) => n === 'dd' || n === 'dt';
  for (let i = names.length - 1; i >= 0; i--) {
    if (same(names[i])) return i;
    if (SPECIAL.has(names[i]) && names[i] !== 'address' && names[i] !== 'div' && names[i] !== 'p') return -1;
  }
  return -1;
}

const names = (s: ParserStack) => s.stack.map((e) => e.name);
const current = (s: ParserStack): Open | undefined => s.stack[s.stack.length - 1];
function lastWhere<T>(list: readonly T[], test: (item: T) => boolean): number {
  for (let i = list.length - 1; i >= 0; i--) if (test(list[i])) return i;
  return -1;
}
const lastOf = (s: ParserStack, name: string) => lastWhere(s.stack, (e) => e.name === name);

function generateImpliedEnds(s: ParserStack, except: string | null): void {
  for (let top = current(s); top && IMPLIED_END.has(top.name) && top.name !== except; top = current(s)) s.stack.pop();
}

function closeParagraph(s: ParserStack): void {
  const at = lastOf(s, 'p');
  if (at < 0) return;
  generateImpliedEnds(s, 'p');
  s.stack.length = lastOf(s, 'p');
}

/** A formatting element entered in the list; false where the parser would drop an equal one, which needs attributes to tell. */
function noteFormatting(s: ParserStack, e: Open): boolean {
  if (s.formatting.filter((f) => f.name === e.name).length >= 3) return false;
  s.formatting.push(e);
  return true;
}

/** The formatting elements closed by a block and not yet reopened, opened again where text or an inline element comes. */
function reopen(s: ParserStack): void {
  const list = s.formatting;
  let i = list.length;
  while (i > 0 && !s.stack.includes(list[i - 1])) i--;
  for (; i < list.length; i++) {
    const again = { name: list[i].name };
    s.stack.push(again);
    list[i] = again;
  }
}

/** Text in the body: it goes into the formatting elements that are open, reopened first. */
export function takeText(s: ParserStack): void {
  reopen(s);
}

/**
 * The parser's state after the start tag `name`; false where its rules for that tag are not
 * followed here (the caller then knows the state no more).
 */
export function takeStart(s: ParserStack, name: string): boolean {
  if (NOT_FOLLOWED.has(name) || ['image', 'math', 'svg', 'option', 'optgroup', 'rb', 'rp', 'rt', 'rtc'].includes(name))
    return false;
  if (FORMATTING_TAGS.has(name)) {
    if (name === 'a' && s.formatting.some((f) => f.name === 'a')) {
      const a = s.formatting[lastWhere(s.formatting, (f) => f.name === 'a')];
      if (adopt(s, 'a') === false) return false;
      s.formatting = s.formatting.filter((f) => f !== a);
      s.stack = s.stack.filter((f) => f !== a);
    }
    reopen(s);
    if (name === 'nobr' && lastOf(s, 'nobr') >= 0) {
      if (adopt(s, 'nobr') === false) return false;
      reopen(s);
    }
    const e = { name };
    s.stack.push(e);
    return noteFormatting(s, e);
  }
  if (name === 'li' || name === 'dd' || name === 'dt') {
    const at = itemToClose(names(s), name);
    if (at >= 0) {
      generateImpliedEnds(s, s.stack[at].name);
      s.stack.length = at;
    }
    closeParagraph(s);
    s.stack.push({ name });
    return true;
  }
  if (BLOCKS.has(name) || HEADINGS.has(name) || name === 'p' || name === 'hr' || name === 'xmp') {
    closeParagraph(s);
    if (HEADINGS.has(name) && HEADINGS.has(current(s)?.name ?? '')) s.stack.pop();
    if (name === 'xmp') reopen(s);
    if (!NOT_KEPT_OPEN.has(name)) s.stack.push({ name });
    return true;
  }
  if (NOT_KEPT_OPEN.has(name)) {
    if (REOPENS.has(name)) reopen(s);
    return true;
  }
  // Any other element: the formatting elements are reopened around it.
  reopen(s);
  s.stack.push({ name });
  return true;
}

/**
 * The adoption agency: an end tag (or a new "a" or "nobr") closing the formatting element
 * `subject` where other elements may stand inside it. 'other' when the tag is to be taken as that
 * of an ordinary element.
 */
function adopt(s: ParserStack, subject: string): 'done' | 'other' | false {
  const top = current(s);
  if (top?.name === subject && !s.formatting.includes(top)) {
    s.stack.pop();
    return 'done';
  }
  for (let round = 0; round < 8; round++) {
    const fe = s.formatting[lastWhere(s.formatting, (f) => f.name === subject)];
    if (!fe) return 'other';
    const feAt = s.stack.indexOf(fe);
    if (feAt < 0) {
      s.formatting.splice(s.formatting.indexOf(fe), 1);
      return 'done';
    }
    let blockAt = -1;
    for (let i = feAt + 1; i < s.stack.length; i++)
      if (SPECIAL.has(s.stack[i].name)) {
        blockAt = i;
        break;
      }
    if (blockAt < 0) {
      s.stack.length = feAt;
      s.formatting.splice(s.formatting.indexOf(fe), 1);
      return 'done';
    }
    const block = s.stack[blockAt];
    let bookmark = s.formatting.indexOf(fe);
    let node: Open;
    let lastNode = block;
    let at = blockAt;
    for (let inner = 1; ; inner++) {
      at -= 1;
      node = s.stack[at];
      if (node === fe) break;
      // Formatting elements nested this deep are dropped from the list, which moves the bookmark
      // in ways not followed here.
      if (inner > 3 && s.formatting.includes(node)) return false;
      if (!s.formatting.includes(node)) {
        s.stack.splice(at, 1);
        continue;
      }
      const again = { name: node.name };
      s.formatting[s.formatting.indexOf(node)] = again;
      s.stack[at] = again;
      node = again;
      if (lastNode === block) bookmark = s.formatting.indexOf(again) + 1;
      lastNode = node;
    }
    const again = { name: fe.name };
    const feIn = s.formatting.indexOf(fe);
    s.formatting.splice(feIn, 1);
    if (feIn < bookmark) bookmark -= 1;
    s.formatting.splice(bookmark, 0, again);
    s.stack.splice(s.stack.indexOf(fe), 1);
    s.stack.splice(s.stack.indexOf(block) + 1, 0, again);
  }
  return 'done';
}

/**
 * The parser's state after the end tag `name`; false where its rules for that tag are not
 * followed here.
 */
export function takeEnd(s: ParserStack, name: string): boolean {
  if (name === 'body' || name === 'html') return false;
  if (name === 'br') {
    reopen(s);
    return true;
  }
  if (FORMATTING_TAGS.has(name)) {
    const done = adopt(s, name);
    if (done !== 'other') return done === 'done';
  }
  const at = lastOf(s, name);
  if (name === 'p') {
    // Without an open paragraph, "</p>" makes an empty one.
    closeParagraph(s);
    return true;
  }
  if (name === 'li' || name === 'dd' || name === 'dt') {
    let inScope = at >= 0;
    if (name === 'li')
      for (let i = s.stack.length - 1; i > at && inScope; i--) inScope = s.stack[i].name !== 'ol' && s.stack[i].name !== 'ul';
    if (inScope) {
      generateImpliedEnds(s, name);
      s.stack.length = lastOf(s, name);
    }
    return true;
  }
  if (HEADINGS.has(name)) {
    if (s.stack.some((e) => HEADINGS.has(e.name))) {
      generateImpliedEnds(s, null);
      s.stack.length = lastWhere(s.stack, (e) => HEADINGS.has(e.name));
    }
    return true;
  }
  if (BLOCKS.has(name)) {
    if (at >= 0) {
      generateImpliedEnds(s, null);
      s.stack.length = lastOf(s, name);
    }
    return true;
  }
  // Any other element: closed when nothing special stands inside it, else the tag is ignored.
  if (at < 0) return true;
  for (let i = s.stack.length - 1; i > at; i--) if (SPECIAL.has(s.stack[i].name)) return true;
  generateImpliedEnds(s, name);
  s.stack.length = at;
  return true;
}
