import { defineConfig } from 'vitest/config';
import { resolve } from 'node:path';

// The page runs in the shell's Chromium 102: build for it, and write dist/ at the repo root,
// where the native build embeds it from.
export default defineConfig({
  root: __dirname,
  base: './',
  publicDir: 'public',
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    // The native build passes its own folder, so parallel builds never share one.
    outDir: process.env.VELK_DIST_DIR ?? resolve(__dirname, '../dist'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
  // The render worker loads the highlighter as a chunk of its own, which only module workers can.
  worker: { format: 'es' },
  server: { port: 5273, strictPort: true },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    // Cases that import much of the page are slow on a small, busy machine.
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
