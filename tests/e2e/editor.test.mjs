// The editor in the real window: typing reaches the draft file on disk, and images pasted or
// dropped into it land under images/ with their references in the text.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { launch, makeUser, waitFor } from './harness.mjs';

// A 2 × 2 PNG.
const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4zwAE/xkgFAAb8gP91pbyKwAAAABJRU5ErkJggg==';
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** @type {import('./harness.mjs').User[]} */
const users = [];
after(async () => {
  for (const user of users) await user.cleanup();
});

/**
 * Opens a workspace holding one draft of `text` and the given other files (relative path → bytes).
 * @param {string} text
 * @param {Record<string, Buffer>} [files]
 */
async function openDraft(text, files = {}) {
  const user = await makeUser();
  users.push(user);
  const vault = path.join(user.root, 'vault');
  await mkdir(vault, { recursive: true });
  await writeFile(path.join(vault, '稿子.md'), text);
  for (const [rel, bytes] of Object.entries(files)) {
    await mkdir(path.dirname(path.join(vault, rel)), { recursive: true });
    await writeFile(path.join(vault, rel), bytes);
  }
  await user.seedVault(vault);
  const app = await launch(user, { width: 1440, height: 900 });
  await waitFor(() => app.page.evaluate(() => (document.querySelector('.cm-content')?.textContent.length ?? 0) > 0), {
    what: 'the draft in the editor',
  });
  return { app, vault, file: path.join(vault, '稿子.md') };
}

/** Runs in the page: the editor's view, through the page's own test seam. */
const VIEW = `window.velkEditor.view()`;
/** @typedef {import('puppeteer-core').Page} Page */

const editorText = (/** @type {Page} */ page) =>
  page.evaluate((view) => new Function(`return ${view}`)().state.doc.toString(), VIEW);

/**
 * Clicks into the editor and types `text` at the end of the draft.
 * @param {Page} page
 * @param {string} text
 */
async function typeAtEnd(page, text) {
  await page.click('.cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type(text);
}

test('typing is saved to the draft file within a second', async () => {
  const { app, file } = await openDraft('# 甲\n\n正文\n');
  const { page } = app;
  try {
    await typeAtEnd(page, '再写一句');
    const typedAt = Date.now();
    await waitFor(async () => (await readFile(file, 'utf8')) === '# 甲\n\n正文\n再写一句', {
      what: 'the typed text on disk',
      timeout: 5000,
      interval: 25,
    });
    const took = Date.now() - typedAt;
    // 600 ms after the last key plus the write; the margin is for a busy machine.
    assert.ok(took <= 2000, `saved after ${took} ms`);
  } finally {
    await app.stop();
  }
});

test('a pasted and a dropped image land under images/ with their references at the cursor', async () => {
  const { app, vault, file } = await openDraft('第一行\n');
  const { page } = app;
  try {
    // The cursor at the end of the text.
    await page.evaluate((view) => {
      const v = new Function(`return ${view}`)();
      v.dispatch({ selection: { anchor: v.state.doc.length } });
    }, VIEW);

    const send = (/** @type {'paste' | 'drop'} */ kind, /** @type {string} */ name) =>
      page.evaluate(
        (b64, kind, name) => {
          const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
          const data = new DataTransfer();
          data.items.add(new File([bytes], name, { type: 'image/png' }));
          const target = /** @type {HTMLElement} */ (document.querySelector('.cm-content'));
          const event =
            kind === 'paste'
              ? new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true })
              : new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true });
          target.dispatchEvent(event);
          return event.defaultPrevented;
        },
        PNG_BASE64,
        kind,
        name,
      );

    assert.equal(await send('paste', '截图.png'), true);
    await waitFor(async () => (await editorText(page)).includes('![[截图.png]]'), { what: 'the pasted reference' });
    assert.equal(await editorText(page), '第一行\n![[截图.png]]\n');

    assert.equal(await send('drop', 'drop.png'), true);
    await waitFor(async () => (await editorText(page)).includes('![[drop.png]]'), { what: 'the dropped reference' });

    // A second image of the same name does not replace the first.
    assert.equal(await send('paste', '截图.png'), true);
    await waitFor(async () => (await editorText(page)).split('![[').length === 4, { what: 'the third reference' });
    const text = await editorText(page);
    const last = /!\[\[([^\]]+)\]\]\n$/.exec(text);
    assert.ok(last, `no reference at the end: ${JSON.stringify(text)}`);
    const third = last[1];
    assert.notEqual(third, '截图.png');

    const images = path.join(vault, 'images');
    await waitFor(async () => (await readdir(images).catch(() => [])).length === 3, { what: 'three image files' });
    assert.deepEqual((await readdir(images)).sort(), ['drop.png', '截图.png', third].sort());
    for (const name of await readdir(images)) {
      const bytes = await readFile(path.join(images, name));
      assert.deepEqual(bytes.subarray(0, 8), PNG_SIGNATURE, name);
    }

    // The references reach the draft file with the autosave; the preview shows the images.
    await waitFor(async () => (await readFile(file, 'utf8')) === text, { what: 'the references on disk' });
    await waitFor(() => page.evaluate(() => document.querySelectorAll('.check-body img[src^="data:image/"]').length === 3), {
      what: 'three images in the preview',
    });
    // A paste without an image is left to the editor.
    assert.equal(
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData('text/plain', '字');
        const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
        /** @type {HTMLElement} */ (document.querySelector('.cm-content')).dispatchEvent(event);
        return event.defaultPrevented;
      }),
      true,
    );
    assert.ok((await editorText(page)).endsWith('字'));
  } finally {
    await app.stop();
  }
});

test('the image-name completion opens at the caret', async () => {
  const png = Buffer.from(PNG_BASE64, 'base64');
  const { app } = await openDraft('# 甲\n\n正文\n', { 'images/pic.png': png, 'images/photo.png': png });
  const { page } = app;
  try {
    await typeAtEnd(page, '![[p');
    await waitFor(() => page.evaluate(() => !!document.querySelector('.cm-tooltip-autocomplete li')), {
      what: 'the completion list',
    });
    const { caret, list } = await page.evaluate(() => {
      const v = window.velkEditor.view();
      const at = v.coordsAtPos(v.state.selection.main.head);
      const box = /** @type {HTMLElement} */ (document.querySelector('.cm-tooltip-autocomplete')).getBoundingClientRect();
      return { caret: { left: at.left, bottom: at.bottom }, list: { left: box.left, top: box.top } };
    });
    // Just below the typed name and starting near it, wherever the editor stands in the window.
    assert.ok(Math.abs(list.top - caret.bottom) <= 12, `list top ${list.top}, caret bottom ${caret.bottom}`);
    assert.ok(Math.abs(list.left - caret.left) <= 60, `list left ${list.left}, caret left ${caret.left}`);
  } finally {
    await app.stop();
  }
});
