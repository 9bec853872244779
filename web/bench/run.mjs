// Runs a TypeScript entry of the page in Node through Vite's module runner, so that the benchmark
// measures the very modules the page ships. Usage: node bench/run.mjs [entry]
import { createServer, createServerModuleRunner } from 'vite';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const entry = resolve(webDir, process.argv[2] ?? 'bench/render.bench.ts');

const server = await createServer({
  root: webDir,
  configFile: false,
  logLevel: 'error',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, ws: false },
});
const runner = createServerModuleRunner(server.environments.ssr, { hmr: false });
try {
  const mod = await runner.import(entry);
  if (typeof mod.main === 'function') await mod.main(process.argv.slice(3));
} finally {
  await runner.close();
  await server.close();
}
