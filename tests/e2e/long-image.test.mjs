// The long image in the real window: the "长图" button lays the article out, draws it as a PNG
// and saves it where the save dialog says; the dialog is Qt's own and is answered through the
// X server's keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { access, copyFile, mkdir, readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { launch, makeUser, sleep, waitFor } from './harness.mjs';
import { recordStatus, seedWorkspace, statusTexts, waitForStatus } from './copy-support.mjs';
import { xFocus as xFocusOf, xKeys as xKeysOf } from './x11-keys.mjs';

// The image's width is the layout's content width (375 minus two 20 px paddings).
const TALL = { w: 335, h: 2000 };
// Typed into the dialog key by key: lower-case letters, digits, "/", "-" and "." only.
const outDir = `/tmp/velk-longimage-${process.pid}`;

/** @type {import('./harness.mjs').User} */
let user;
/** @type {import('./harness.mjs').App} */
let app;

before(async () => {
  user = await makeUser();
  await rm(outDir, { recursive: true, force: true });
  await mkdir(outDir, { recursive: true });
  const article = [
    '# 长图 <测试> & 标题',
    '',
    '第一段，带 **加粗**。',
    '',
    '![高图](images/tall.png)',
    '',
    '```js',
    'const a = 1;',
    '```',
    '',
  ];
  await seedWorkspace(user, { '长图稿.md': article.join('\n'), 'images/tall.png': solidPng(TALL.w, TALL.h) });
  app = await launch(user, { width: 1440, height: 900 });
  await waitFor(() => app.page.$('.preview-side img'), { what: 'the preview with its image', timeout: 30000 });
  await recordStatus(app.page);
});

after(async () => {
  await app?.stop();
  await user?.cleanup();
  await rm(outDir, { recursive: true, force: true });
});

// ---- PNG files: a small writer for the seeded image, and the IHDR reader for the result.

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
/** @param {Buffer} buf */
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
/**
 * @param {string} type
 * @param {Buffer} data
 */
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
/**
 * An RGB PNG of one colour.
 * @param {number} w
 * @param {number} h
 */
function solidPng(w, h) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + w * 3);
  for (let x = 0; x < w; x++) row.set([0xd0, 0x30, 0x30], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: h }, () => row));
  return Buffer.concat([SIGNATURE, chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
/** @param {Buffer} buf */
function pngSize(buf) {
  assert.deepEqual(buf.subarray(0, 8), SIGNATURE, 'the PNG signature');
  assert.equal(buf.toString('latin1', 12, 16), 'IHDR');
  return { w: buf.readUInt32BE(16), h: buf.readUInt32BE(20) };
}

// ---- the save dialog, through the X server (the X and XTEST libraries the application links).

/** The X window that holds the keyboard focus. */
const xFocus = () => xFocusOf(app);
const xKeys = (/** @type {string[]} */ ...keys) => xKeysOf(app, ...keys);
/** @type {Record<string, string>} */
const KEYSYM = { '/': 'slash', '-': 'minus', '.': 'period', _: 'underscore' };
/**
 * Replaces the focused field's text with `text` and confirms it.
 * @param {string} text
 */
function typeIntoField(text) {
  xKeys('Control_L+a', ...[...text].map((ch) => KEYSYM[ch] ?? ch), 'Return');
}

/**
 * Types the file name into the open dialog until the dialog lets go of the focus: keys that reach
 * a dialog still busy setting up, or its name completer, may be lost, and then it stays open.
 * @param {string} dialog
 * @param {string} file
 */
async function answerSaveDialog(dialog, file) {
  for (let attempt = 0; attempt < 3; attempt++) {
    typeIntoField(file);
    const closed = await waitFor(() => xFocus() !== dialog, { what: 'the dialog closed', timeout: 5000 }).catch(() => false);
    if (closed) return;
  }
  assert.fail('the save dialog did not take the file name');
}

const button = () =>
  waitFor(() => app.page.$('xpath/.//button[contains(., "长图") or contains(., "渲染中")]'), { what: 'the 长图 button' });
const buttonText = async () => app.page.evaluate((b) => b.textContent, await button());

/** Clicks "长图"; resolves once the save dialog holds the keyboard focus. */
async function openSaveDialog() {
  const before = xFocus();
  await (await button()).click();
  const dialog = await waitFor(() => (xFocus() !== before ? xFocus() : null), { what: 'the save dialog', timeout: 30000 });
  await sleep(500);
  return dialog;
}

const exists = (/** @type {string} */ file) =>
  access(file).then(
    () => true,
    () => false,
  );

test('cancelling the save dialog writes nothing and shows no message', async () => {
  const dialog = await openSaveDialog();
  assert.equal(await buttonText(), '渲染中…');
  xKeys('Escape');
  await waitFor(() => xFocus() !== dialog, { what: 'the dialog closed' });
  await waitFor(async () => (await buttonText()) === '长图', { what: 'the button back' });
  assert.deepEqual((await statusTexts(app.page)).map((s) => s.text).filter(Boolean), []);
});

test('the exported PNG is twice the layout width and covers the whole article', async () => {
  const file = path.join(outDir, 'out.png');
  await answerSaveDialog(await openSaveDialog(), file);
  await waitForStatus(app.page, /^长图已导出$/);
  assert.equal(await exists(file), true);
  const { w, h } = pngSize(await readFile(file));
  assert.equal(w, 750);
  assert.equal(h % 2, 0, 'drawn at twice the resolution');
  // Paddings, title block, text, the 2000 px image and the code block, and not much more.
  assert.ok(h / 2 > TALL.h + 100 && h / 2 < TALL.h + 800, `height ${h}`);
  const shots = process.env.VELK_SCREENSHOTS;
  if (shots) {
    await app.page.screenshot({ path: path.join(shots, 'long-image-window.png') });
    await copyFile(file, path.join(shots, 'long-image.png'));
  }
});
