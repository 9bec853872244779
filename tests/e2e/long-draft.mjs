// The long drafts the preview benchmarks open: headings, lists, quotes, code and linked paragraphs
// in turn, so the renderer meets every kind of block it splits the article by.
import { mkdir, utimes, writeFile } from 'node:fs/promises';
import path from 'node:path';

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

/**
 * A workspace for `user` of two drafts, remembered as the last one: the long one, dated a minute
 * back, and the short one, the latest, so that the short one is open at start and the long one is
 * opened from the tree. Resolves to the workspace folder.
 * @param {import('./harness.mjs').User} user
 * @param {{ name: string, text: string }} long
 * @param {{ name: string, text: string }} short
 */
export async function seedLongAndShort(user, long, short) {
  const vault = path.join(user.root, 'vault');
  await mkdir(vault, { recursive: true });
  await writeFile(path.join(vault, long.name), long.text);
  await writeFile(path.join(vault, short.name), short.text);
  const old = new Date(Date.now() - 60_000);
  await utimes(path.join(vault, long.name), old, old);
  await user.seedVault(vault);
  return vault;
}

/**
 * The same workspace with the long draft remembered as the one open, as the application stores it
 * when the user last had it open: it is open at start. Resolves to the workspace folder.
 * @param {import('./harness.mjs').User} user
 * @param {{ name: string, text: string }} long
 * @param {{ name: string, text: string }} short
 */
export async function seedLongOpen(user, long, short) {
  const vault = await seedLongAndShort(user, long, short);
  await writeFile(path.join(user.configDir, 'prefs.json'), JSON.stringify({ [vault]: { activeId: long.name } }, null, 2));
  return vault;
}
