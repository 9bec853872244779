// The long drafts the preview benchmarks open: headings, lists, quotes, code and linked paragraphs
// in turn, so the renderer meets every kind of block it splits the article by.

/**
 * A draft of at least `bytes` bytes of UTF-8 under the heading `title`; `last`, when given, is its
 * closing line.
 * @param {string} title
 * @param {number} bytes
 * @param {string} [last]
 */
export function draftOfBytes(title, bytes, last) {
  const out = [`# ${title}`, ''];
  let size = 0;
  let i = 0;
  const push = (/** @type {string[]} */ ...lines) => {
    for (const line of lines) size += Buffer.byteLength(line) + 1;
    out.push(...lines);
  };
  while (size < bytes) {
    i += 1;
    const kind = i % 8;
    if (kind === 0) push(`## 第 ${i} 节`, '');
    else if (kind === 3) push(`- 列表项 ${i}，带 **加粗** 和 \`代码\``, `- 第二项 ${i}`, '');
    else if (kind === 5) push(`> 引用 ${i}：慢慢写，慢慢改。`, '');
    else if (kind === 7) push('```js', `const n${i} = ${i} * 2;`, '```', '');
    else push(`第 ${i} 段正文，写一点中文内容，也夹着 English words 和链接 [示例](https://example.com/${i})。`, '');
  }
  if (last !== undefined) push(last);
  return out.join('\n') + '\n';
}
