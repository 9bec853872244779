// The long drafts the preview benchmarks open: headings, lists, quotes, code and linked paragraphs
// in turn, so the renderer meets every kind of block it splits the article by.
import { readdirSync, readFileSync } from 'node:fs';
import { mkdir, utimes, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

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

/**
 * The README and CHANGELOG files of the packages installed for the page (web/node_modules), in the
 * order of their paths: real Markdown nobody here wrote, with tables, long lists, code, raw HTML
 * and the link reference definitions many of them end with.
 * @returns {string[]}
 */
export function installedReadmes() {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web/node_modules');
  /** @type {string[]} */
  const found = [];
  /** @param {string} dir */
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true }).sort((a, b) =>
      a.name < b.name ? -1 : a.name > b.name ? 1 : 0,
    )) {
      const at = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(at);
      else if (entry.isFile() && /^(readme|changelog)\.md$/i.test(entry.name)) found.push(at);
    }
  };
  walk(root);
  return found;
}

/**
 * The release notes installed with the machine's Node.js, newest first: raw-HTML tables of version
 * links, long lists of commits and the link definitions they refer to. Empty where the package left
 * them out.
 * @returns {string[]}
 */
export function releaseNotes() {
  const dir = '/usr/share/doc/nodejs/changelogs';
  try {
    const files = readdirSync(dir).filter((name) => /^CHANGELOG_V\d+\.md$/.test(name));
    return files.sort((a, b) => Number(b.slice(11, -3)) - Number(a.slice(11, -3))).map((name) => path.join(dir, name));
  } catch {
    return [];
  }
}

/**
 * Markdown files one after another under the heading `title`, each without its own first heading,
 * until the text reaches `unitBytes` (all of them when it never does), then that whole repeated
 * `copies` times.
 * @param {string} title
 * @param {string[]} files
 * @param {number} unitBytes
 * @param {number} copies
 */
export function draftOfFiles(title, files, unitBytes, copies) {
  let unit = '';
  for (const file of files) {
    if (Buffer.byteLength(unit) >= unitBytes) break;
    unit +=
      readFileSync(file, 'utf8')
        .replace(/\r\n?/g, '\n')
        .replace(/^\s*#[^\n]*\n/, '') + '\n\n';
  }
  return `# ${title}\n\n` + unit.repeat(copies);
}

/**
 * One paragraph of `lines` soft-broken lines of about `bytes` bytes in all, as a log or a table of
 * comma-separated values pasted into a plain-text draft: no blank line anywhere, `title` its first line.
 * @param {string} title
 * @param {number} bytes
 * @param {number} lines
 */
export function softParagraph(title, bytes, lines) {
  const out = [title];
  const width = Math.max(20, Math.floor(bytes / lines));
  for (let i = 1; i < lines; i++) {
    const row = `${i},2026-12-${String((i % 28) + 1).padStart(2, '0')}T${String(i % 24).padStart(2, '0')}:00:00Z,sensor-${i % 97},ok,${(i * 7919) % 100000}`;
    out.push((row + ',' + 'x'.repeat(width)).slice(0, width));
  }
  return out.join('\n') + '\n';
}
