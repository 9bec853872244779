// Starts the render worker. The bundler finds the worker's code through this URL, which must name
// the file beside it literally.
export function startRenderWorker(): Worker {
  return new Worker(new URL('./worker.ts', import.meta.url), { type: 'module' });
}
