// Text-level helpers for writing Markdown from page text: escaping, white space, code spans and fences.

// Markdown punctuation that would otherwise start emphasis, code, links or raw HTML. "<" is included
// because the article renderer lets raw HTML through: page text such as "<img onerror=…>" must stay text.
const ESCAPED = /[\\`*_[\]<]/g;

export function escapeMarkdown(text: string): string {
  return text.replace(ESCAPED, (c) => '\\' + c);
}

export function collapseSpaces(text: string): string {
  return text.replace(/\u00a0/g, ' ').replace(/\s+/g, ' ');
}

function longestBacktickRun(text: string): number {
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  return longest;
}

// Inline code whose delimiters cannot be closed early by backquotes inside the text.
export function codeSpan(text: string): string {
  const run = longestBacktickRun(text);
  if (run === 0) return '`' + text + '`';
  const ticks = '`'.repeat(run + 1);
  const pad = text.startsWith('`') || text.endsWith('`') ? ' ' : '';
  return ticks + pad + text + pad + ticks;
}

// The fence of a code block: three backquotes, or one more than the longest run inside the code,
// so that a "```" line in the code cannot end the block and let the rest be read as Markdown.
export function codeFence(code: string): string {
  return '`'.repeat(Math.max(3, longestBacktickRun(code) + 1));
}

// A link or image destination that stays one destination: white space, controls, angle brackets,
// parentheses and backslashes are percent-encoded (a URL parser may leave them in opaque paths).
export function markdownDestination(address: string): string {
  // Control characters are exactly what must be escaped in a link address.
  // eslint-disable-next-line no-control-regex
  return address.replace(/[\x00-\x20<>()\\\x7f]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'));
}
