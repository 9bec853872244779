// Entry of the module worker that renders long drafts away from the page's main thread.
import { createRenderHost, type ToWorker } from './workerHost';

const scope = self as unknown as {
  postMessage(message: unknown): void;
  onmessage: ((event: MessageEvent<ToWorker>) => void) | null;
};
const handle = createRenderHost((message) => scope.postMessage(message));
scope.onmessage = (event) => handle(event.data);
