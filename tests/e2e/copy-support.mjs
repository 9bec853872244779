// Shared by the copy test and its benchmark: a local image server, a workspace with one draft,
// the copy button, the status line as the page shows it, and the X clipboard read back.
import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { promisify } from 'node:util';
import { waitFor } from './harness.mjs';

const run = promisify(execFile);

/** A 1×1 PNG. */
export const PNG_1X1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

const COPY_AGENT = 'Mozilla/5.0 (compatible; TovoEditor/1.0)';

/**
 * An HTTP server on 127.0.0.1. routes: path → {type, body, delay}; anything else is a 404.
 * Counts per path the requests of the copy's image fetcher (its agent and Referer), apart from
 * the preview's own image loads.
 * @param {Record<string, { type: string, body: string | Buffer, delay?: number }>} routes
 */
export async function startServer(routes) {
  /** @type {Map<string, number>} */
  const hits = new Map();
  let origin = '';
  const server = createServer((req, res) => {
    const p = req.url ?? '/';
    if (req.headers['user-agent'] === COPY_AGENT && req.headers.referer === origin) hits.set(p, (hits.get(p) ?? 0) + 1);
    const route = routes[p];
    setTimeout(() => {
      if (!route) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found');
        return;
      }
      res.writeHead(200, { 'Content-Type': route.type, 'Access-Control-Allow-Origin': '*' });
      res.end(route.body);
    }, route?.delay ?? 0);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(undefined)));
  origin = `http://127.0.0.1:${/** @type {import('node:net').AddressInfo} */ (server.address()).port}`;
  return {
    origin,
    hits: (/** @type {string} */ p) => hits.get(p) ?? 0,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/**
 * A workspace folder holding `files` (relative path → text or bytes), remembered as the last one.
 * @param {import('./harness.mjs').User} user
 * @param {Record<string, string | Buffer>} files
 */
export async function seedWorkspace(user, files) {
  const dir = path.join(user.root, 'workspace');
  for (const [rel, content] of Object.entries(files)) {
    const file = path.join(dir, rel);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, content);
  }
  await user.seedVault(dir);
  return dir;
}

/** @typedef {import('puppeteer-core').Page} Page */

/**
 * The toolbar's copy button once the workspace screen shows it.
 * @param {Page} page
 */
export async function copyButton(page, timeout = 30000) {
  return waitFor(
    () =>
      page
        .evaluateHandle(
          () =>
            Array.from(document.querySelectorAll('header.toolbar button')).find((b) => b.textContent.includes('复制正文')) ??
            null,
        )
        .then((h) => /** @type {import('puppeteer-core').ElementHandle<HTMLButtonElement> | null} */ (h.asElement())),
    { what: 'the copy button', timeout },
  );
}

/**
 * Starts recording every text the status line shows (an empty text when it hides), with its time
 * on the page's clock; read them with statusTexts().
 * @param {Page} page
 */
export async function recordStatus(page) {
  await page.evaluate(() => {
    window.__copyStatus = [];
    let last = '';
    const seen = () => {
      const text = document.querySelector('.status.show')?.textContent ?? '';
      if (text !== last) window.__copyStatus.push({ text, at: performance.now() });
      last = text;
    };
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

/**
 * @param {Page} page
 * @returns {Promise<{ text: string, at: number }[]>}
 */
export function statusTexts(page) {
  return page.evaluate(() => window.__copyStatus);
}

/**
 * Waits until the status line has hidden (its text lasts 2.2 s), then forgets what it showed.
 * @param {Page} page
 */
export async function clearStatus(page) {
  await waitFor(() => page.evaluate(() => !document.querySelector('.status.show')), { what: 'the status line to hide' });
  await page.evaluate(() => (window.__copyStatus.length = 0));
}

/**
 * Waits for a status text that matches `re` and returns it with its time (page clock).
 * @param {Page} page
 * @param {RegExp} re
 */
export async function waitForStatus(page, re, timeout = 60000) {
  return waitFor(async () => (await statusTexts(page)).find((s) => re.test(s.text)), {
    what: `a status text matching ${re}`,
    timeout,
    interval: 20,
  });
}

/**
 * One target of the X clipboard on the application's display.
 * @param {string} display
 * @param {string} [target]
 */
export async function readClipboard(display, target) {
  const args = ['-selection', 'clipboard', '-o'];
  if (target) args.splice(2, 0, '-t', target);
  const { stdout } = await run('xclip', args, { env: { ...process.env, DISPLAY: display }, maxBuffer: 256 << 20 });
  return stdout;
}
