// The footnote block at the end of an article: markdown-it-footnote's own tail rule, with one
// change. The plug-in appends each footnote's tokens by copying the whole token list
// (`tokens.concat`), which costs the square of the article's length once link footnotes give it
// hundreds of footnotes; this one appends in place. The tokens it leaves are the same.

import type { StateCore, Token } from 'markdown-it';

interface FootnoteItem {
  label?: string;
  count: number;
  content?: string;
  tokens?: Token[];
}

interface FootnoteEnv {
  footnotes?: { list?: FootnoteItem[] };
}

export function footnoteTail(state: StateCore): void {
  const env = state.env as FootnoteEnv;
  if (!env.footnotes) return;

  // Definitions leave the flow of the article; they are written in the block, in order of first
  // reference.
  const refTokens: Record<string, Token[]> = {};
  let current: Token[] = [];
  let currentLabel = '';
  let insideRef = false;
  const kept: Token[] = [];
  for (const tok of state.tokens) {
    if (tok.type === 'footnote_reference_open') {
      insideRef = true;
      current = [];
      currentLabel = (tok.meta as { label: string }).label;
      continue;
    }
    if (tok.type === 'footnote_reference_close') {
      insideRef = false;
      refTokens[':' + currentLabel] = current;
      continue;
    }
    if (insideRef) current.push(tok);
    else kept.push(tok);
  }
  state.tokens = kept;

  const list = env.footnotes.list;
  if (!list) return;
  const out = state.tokens;
  out.push(new state.Token('footnote_block_open', '', 1));
  // Like the plug-in, a footnote without tokens of its own repeats the previous one's.
  let tokens: Token[] | undefined;
  for (let i = 0; i < list.length; i++) {
    const item = list[i];
    const open = new state.Token('footnote_open', '', 1);
    open.meta = { id: i, label: item.label };
    out.push(open);

    if (item.tokens) {
      const po = new state.Token('paragraph_open', 'p', 1);
      po.block = true;
      const inline = new state.Token('inline', '', 0);
      inline.children = item.tokens;
      inline.content = item.content as string;
      const pc = new state.Token('paragraph_close', 'p', -1);
      pc.block = true;
      tokens = [po, inline, pc];
    } else if (item.label) {
      tokens = refTokens[':' + item.label];
    }
    if (tokens) for (const t of tokens) out.push(t);

    const lastParagraph = out[out.length - 1].type === 'paragraph_close' ? out.pop() : null;
    const anchors = item.count > 0 ? item.count : 1;
    for (let j = 0; j < anchors; j++) {
      const anchor = new state.Token('footnote_anchor', '', 0);
      anchor.meta = { id: i, subId: j, label: item.label };
      out.push(anchor);
    }
    if (lastParagraph) out.push(lastParagraph);
    out.push(new state.Token('footnote_close', '', -1));
  }
  out.push(new state.Token('footnote_block_close', '', -1));
}
