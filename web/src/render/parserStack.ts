// The HTML parser's stack of open elements as the browser keeps it in a document's body, followed
// for the tags an article is made of. The draft's own raw HTML can close elements the renderer
// opened ("</li>" in a sentence, "<COPYRIGHT HOLDER>" left open in a licence): the parser then
// closes more or less than the tags say, and what the article's top level is depends on how it
// did. Only what can be followed for certain is: a table, a form, foreign content, a formatting
// element closed by another's end tag (which the parser reopens later) and the like cannot, and a
// caller stops there.

const HEADINGS = new Set(['h1', 'h2', 'h3', 'h4', 'h5', 'h6']);

/** Elements the parser reopens after a block that closed them. */
const FORMATTING = new Set(['a', 'b', 'big', 'code', 'em', 'font', 'i', 'nobr', 's', 'small', 'strike', 'strong', 'tt', 'u']);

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

/** Elements that need no end tag, and text elements whose end the caller finds itself: neither stays open. */
const NOT_KEPT_OPEN = new Set([
  'area',
  'base',
  'br',
  'embed',
  'img',
  'input',
  'link',
  'meta',
  'param',
  'source',
  'track',
  'wbr',
  'script',
  'style',
  'textarea',
  'title',
  'iframe',
  'noembed',
  'noframes',
]);

/** The parser's special elements: an end tag of another element stops at them. */
const SPECIAL = new Set([
  ...BLOCKS,
  ...HEADINGS,
  ...NOT_KEPT_OPEN,
  'applet',
  // Void to the parser, not to the cutting: not followed.
  'basefont',
  'bgsound',
  'keygen',
  'body',
  'button',
  'caption',
  'col',
  'colgroup',
  'dd',
  'dt',
  'form',
  'frame',
  'frameset',
  'head',
  'hr',
  'html',
  'li',
  'marquee',
  // Its content is markup where the sanitiser's document runs no scripts: not followed.
  'noscript',
  'object',
  'p',
  'plaintext',
  'select',
  'table',
  'tbody',
  'td',
  'template',
  'tfoot',
  'th',
  'thead',
  'tr',
  'xmp',
]);

/** Where in the stack, searched from its top, `name` stands before any of `stops` (-1: not so). */
function fromTop(stack: readonly string[], names: ReadonlySet<string>, stops: (name: string) => boolean): number {
  for (let i = stack.length - 1; i >= 0; i--) {
    if (names.has(stack[i])) return i;
    if (stops(stack[i])) return -1;
  }
  return -1;
}

const ITEM = new Set(['li']);
const DEFINITION = new Set(['dd', 'dt']);
// A new item closes the open one, looking down the stack as far as a special element other than these.
const itemStop = (name: string) => SPECIAL.has(name) && name !== 'address' && name !== 'div' && name !== 'p';

/**
 * Whether the parser, its stack of open elements `stack`, takes the start tag `name` in without
 * closing anything or leaving the body's plain rules: it then opens the element (one of
 * NOT_KEPT_OPEN closes again at once). False where it would do more.
 */
export function opensPlainly(stack: readonly string[], name: string): boolean {
  if (FORMATTING.has(name)) return !((name === 'a' || name === 'nobr') && stack.includes(name));
  const closesParagraph = BLOCKS.has(name) || HEADINGS.has(name) || name === 'hr' || name === 'xmp' || ITEM.has(name) || DEFINITION.has(name) || name === 'p';
  if (closesParagraph) {
    if (stack.includes('p')) return false;
    if (HEADINGS.has(name)) return !HEADINGS.has(stack[stack.length - 1]);
    if (ITEM.has(name)) return fromTop(stack, ITEM, itemStop) < 0;
    if (DEFINITION.has(name)) return fromTop(stack, DEFINITION, itemStop) < 0;
    return true;
  }
  if (NOT_KEPT_OPEN.has(name)) return true;
  // Tables, forms, selects, templates, ruby and the like have rules of their own; foreign content
  // ("math", "svg") is another parser mode; "image" is read as "img".
  return !SPECIAL.has(name) && !['option', 'optgroup', 'rb', 'rp', 'rt', 'rtc', 'math', 'svg', 'image'].includes(name);
}

/**
 * Brings `stack` to what the parser's stack is after the end tag `name`, where every element in it
 * was opened plainly (see `opensPlainly`). False when that cannot be followed for certain: a
 * formatting element left open by the closing (the parser reopens it later), the body itself.
 */
export function closeAsParser(stack: string[], name: string): boolean {
  const popUntil = (at: number, except: string | null) => {
    // What is open above the element, itself included, closes: a formatting element among the
    // others is reopened by the parser later, which is past following.
    for (let i = at; i < stack.length; i++) if (FORMATTING.has(stack[i]) && stack[i] !== except) return false;
    stack.length = at;
    return true;
  };
  const at = stack.lastIndexOf(name);
  if (name === 'body' || name === 'html') return false;
  if (at < 0 && !HEADINGS.has(name)) {
    // An end tag of nothing open is ignored; "</p>" and "</br>" make an element of their own, one
    // that stays open in neither case.
    return true;
  }
  if (FORMATTING.has(name)) {
    // Closing it where others stand above it is the adoption agency's work: not followed.
    return at === stack.length - 1 && popUntil(at, name);
  }
  if (name === 'p' || DEFINITION.has(name)) return popUntil(at, null);
  if (ITEM.has(name)) {
    const item = fromTop(stack, ITEM, (n) => n === 'ol' || n === 'ul');
    return item < 0 || popUntil(item, null);
  }
  if (HEADINGS.has(name)) {
    const heading = fromTop(stack, HEADINGS, () => false);
    return heading < 0 || popUntil(heading, null);
  }
  if (BLOCKS.has(name)) return popUntil(at, null);
  // Any other element: closed when nothing special stands above it, else the tag is ignored.
  for (let i = stack.length - 1; i > at; i--) if (SPECIAL.has(stack[i])) return true;
  return popUntil(at, null);
}
