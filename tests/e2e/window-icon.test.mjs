// The window's icon is the manifest's 32 x 32 image, before and after the page has loaded: the
// page's own icons are not fetched, and nothing of the page's ends up on the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { launch, makeUser, repoRoot, waitFor } from './harness.mjs';

const run = promisify(execFile);

// The icon the window manager reads: width, height, then one ARGB number per pixel.
/** @param {string} display */
async function windowIcon(display) {
  const { stdout: tree } = await run('xwininfo', ['-display', display, '-root', '-tree']);
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "TovoEditor"/gm)].map((m) => m[1]);
  for (const id of ids) {
    const { stdout } = await run(
      'xprop',
      ['-display', display, '-len', '1000000', '-id', id, '-f', '_NET_WM_ICON', '32c', ' = $0+', '_NET_WM_ICON'],
      { maxBuffer: 1 << 24 },
    );
    const numbers = stdout.replace(/^[^=]*=/, '').match(/\d+/g);
    if (numbers) return numbers.map(Number);
  }
  return null;
}

// The manifest's image as the same ARGB numbers.
async function manifestIcon() {
  const png = path.join(repoRoot, 'manifest/icons/32x32.png');
  const { stdout } = await run('convert', [png, '-depth', '8', 'rgba:-'], { encoding: 'buffer' });
  const out = [32, 32];
  for (let i = 0; i < stdout.length; i += 4)
    out.push(((stdout[i + 3] << 24) | (stdout[i] << 16) | (stdout[i + 1] << 8) | stdout[i + 2]) >>> 0);
  return out;
}

test("the window shows the manifest's icon while the page starts and once it is up", async () => {
  const user = await makeUser();
  const vault = path.join(user.root, 'vault');
  await mkdir(vault, { recursive: true });
  await user.seedVault(vault);
  const app = await launch(user);
  try {
    const expected = await manifestIcon();
    const early = await waitFor(() => windowIcon(app.display), { what: "the window's icon" });
    await waitFor(
      () =>
        app.page.evaluate(
          () => /** @type {HTMLImageElement | null} */ (document.querySelector('.toolbar .brand-mark img'))?.complete === true,
        ),
      {
        what: "the toolbar's mark",
      },
    );
    // Time for a page icon to be fetched and applied, had one been.
    await app.page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
    const late = await windowIcon(app.display);
    assert.deepEqual(late, early);
    // The manifest's image, up to the decoders' rounding of edge pixels.
    assert.deepEqual(early.slice(0, 2), [32, 32]);
    const channels = (/** @type {number} */ v) => [24, 16, 8, 0].map((s) => (v >>> s) & 255);
    for (let i = 2; i < expected.length; i++) {
      const far = channels(early[i]).some((c, k) => Math.abs(c - channels(expected[i])[k]) > 2);
      assert.ok(!far, `pixel ${i - 2}: ${early[i].toString(16)} against ${expected[i].toString(16)}`);
    }
  } finally {
    await app.stop();
    await user.cleanup();
  }
});
