// Starts the real application under Xvfb with its own configuration, data and home folders,
// and connects to its page over the DevTools protocol.
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, readFile, writeFile, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
export const binary = process.env.VELK_BINARY ?? path.join(repoRoot, 'build/velk-editor');
export const identifier = 'com.velk-editor.app';

/** @returns {Promise<number>} */
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = /** @type {import('node:net').AddressInfo} */ (srv.address());
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

/** @typedef {Awaited<ReturnType<typeof makeUser>>} User */
/** @typedef {Awaited<ReturnType<typeof launch>>} App */

/**
 * The environment of a web view window under test: the display and session bus of its own, the
 * user's folders, and the DevTools port the test drives it through.
 * @param {{ user: User, display: string, busAddress: string, port: number }} where
 */
export function windowEnv({ user, display, busAddress, port }) {
  return {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    DISPLAY: display,
    HOME: user.home,
    XDG_CONFIG_HOME: user.configHome,
    XDG_DATA_HOME: user.dataHome,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
  };
}

/** @param {number} ms */
export async function sleep(ms) {
  await new Promise((r) => setTimeout(r, ms));
}

/**
 * Calls `fn` until it gives a truthy value, and resolves to that value.
 * @template T
 * @param {() => T} fn
 * @param {{ timeout?: number, interval?: number, what?: string }} [options]
 * @returns {Promise<Exclude<Awaited<T>, null | undefined | false | 0 | ''>>}
 */
async function waitFor(fn, { timeout = 20000, interval = 100, what = 'condition' } = {}) {
  const start = Date.now();
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return /** @type {Exclude<Awaited<T>, null | undefined | false | 0 | ''>} */ (v);
    } catch (e) {
      last = e;
    }
    if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${what}${last ? `: ${last}` : ''}`);
    await sleep(interval);
  }
}
export { waitFor };

/** A fresh user: temporary XDG folders and home. `seed` may write files before the app starts. */
export async function makeUser() {
  const root = await mkdtemp(path.join(tmpdir(), 'velk-e2e-'));
  const user = {
    root,
    home: path.join(root, 'home'),
    configHome: path.join(root, 'config'),
    dataHome: path.join(root, 'data'),
    get configDir() {
      return path.join(this.configHome, identifier);
    },
    /** @param {string} dir */
    async seedVault(dir) {
      await mkdir(this.configDir, { recursive: true });
      await writeFile(path.join(this.configDir, 'vault.txt'), dir);
    },
    async cleanup() {
      await rm(root, { recursive: true, force: true });
    },
  };
  await mkdir(user.home, { recursive: true });
  return user;
}

/** Starts an Xvfb server on a free display; resolves to {display, proc}. */
export async function startXvfb(width = 1600, height = 1000) {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    detached: true,
  });
  /** @type {string} */
  const display = await new Promise((resolve, reject) => {
    let text = '';
    /** @type {import('node:stream').Readable} */ (proc.stdio[3]).on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  return { display, proc };
}

/**
 * Starts a session bus of the test's own, so that the application does not start one that
 * outlives it; resolves to {address, stop()}.
 */
export async function startSessionBus() {
  const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  /** @type {string} */
  const address = await new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    proc.on('error', reject);
    proc.on('exit', (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  const gone = new Promise((resolve) => proc.on('exit', resolve));
  return {
    address,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      await gone;
    },
  };
}

// Unless a test is about the silent update check, it is kept from running: the endpoint is an
// outside host, and the check would write `update.lastCheck` into the test's settings.
/** @param {User} user */
async function holdOffUpdateCheck(user) {
  const file = path.join(user.configDir, 'settings.json');
  /** @type {Record<string, unknown>} */
  let settings = {};
  try {
    settings = JSON.parse(await readFile(file, 'utf8'));
  } catch {
    /* none yet */
  }
  if (settings['update.lastCheck'] !== undefined) return;
  settings['update.lastCheck'] = String(Date.now());
  await mkdir(user.configDir, { recursive: true });
  await writeFile(file, JSON.stringify(settings, null, 2));
}

/**
 * Starts the application for `user` on its own Xvfb display. The silent update check is held off
 * unless `silentUpdateCheck` is true; https requests to outside hosts fail at a closed local port
 * either way (the test servers are plain http on 127.0.0.1). Resolves to
 * {page, browser, proc, spawnedAt, display, invoke(), close(), stop()} once the page's bridge is present.
 * @param {User} user
 * @param {{ env?: Record<string, string>, width?: number, height?: number, silentUpdateCheck?: boolean }} [options]
 */
export async function launch(user, { env = {}, width = 1600, height = 1000, silentUpdateCheck = false } = {}) {
  if (!silentUpdateCheck) await holdOffUpdateCheck(user);
  const port = await freePort();
  const xvfb = await startXvfb(width, height);
  const bus = await startSessionBus();
  const spawnedAt = Date.now();
  const proc = spawn(binary, [], {
    env: {
      ...windowEnv({ user, display: xvfb.display, busAddress: bus.address, port }),
      https_proxy: 'http://127.0.0.1:9',
      HTTPS_PROXY: 'http://127.0.0.1:9',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  proc.stdout.on('data', (d) => (output += d));
  proc.stderr.on('data', (d) => (output += d));
  /** @type {Promise<{ code: number | null, signal: NodeJS.Signals | null }>} */
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  const killXvfb = () => {
    try {
      // Its whole process group: it was started detached.
      if (xvfb.proc.pid) process.kill(-xvfb.proc.pid, 'SIGKILL');
    } catch {
      /* already gone */
    }
    void bus.stop();
  };

  /** @type {import('puppeteer-core').Browser} */
  let browser;
  /** @type {import('puppeteer-core').Page} */
  let page;
  try {
    browser = await waitFor(() => puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null }), {
      what: 'the DevTools endpoint',
      timeout: 30000,
    });
    page = await waitFor(
      async () => {
        const pages = await browser.pages();
        return pages.find((p) => p.url().startsWith('app://localhost'));
      },
      { what: 'the app page' },
    );
    await waitFor(() => page.evaluate(() => !!window.__SHELL__), { what: 'window.__SHELL__' });
  } catch (e) {
    proc.kill('SIGKILL');
    killXvfb();
    throw new Error(`${e instanceof Error ? e.message : e}\n--- application output ---\n${output}`, { cause: e });
  }

  const app = {
    page,
    browser,
    proc,
    spawnedAt,
    display: xvfb.display,
    exited,
    output: () => output,
    /**
     * @param {string} name
     * @param {Record<string, unknown>} [args]
     * @returns {Promise<{ ok: boolean, value?: any, error?: any }>}
     */
    invoke: (name, args = {}) =>
      page.evaluate(
        (n, a) =>
          window.__SHELL__.invoke(n, a).then(
            (/** @type {unknown} */ value) => ({ ok: true, value }),
            (/** @type {unknown} */ error) => ({ ok: false, error }),
          ),
        name,
        args,
      ),
    /** Asks the application to close its window (as the desktop session does) and waits for it. */
    async close() {
      browser.disconnect();
      proc.kill('SIGTERM');
      const result = await exited;
      killXvfb();
      return result;
    },
    async stop() {
      browser.disconnect();
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
      await exited;
      killXvfb();
    },
  };
  return app;
}
