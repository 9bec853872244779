// A small image server on 127.0.0.1 for the remote-image tests, and a nativeFetch stand-in that
// reaches it through Node's own HTTP client (the page's bridge to the shell is absent here).
import { request, type IncomingHttpHeaders } from 'node:http';
import { fetchLikeResponse, listenLocal, type FetchLikeResponse } from './localHttp';

/** A 1×1 transparent PNG. */
export const PNG_1X1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

export interface Route {
  status?: number;
  type?: string | null;
  body?: Buffer | string;
  /** Milliseconds before the answer. */
  delay?: number;
  /** After the head, one byte of the body every 50 ms, never ending. */
  trickle?: boolean;
}

export interface SeenRequest {
  path: string;
  headers: IncomingHttpHeaders;
}

export interface ImageServer {
  origin: string;
  /** Trickling answers whose connection has closed. */
  trickleEnded: () => number;
  routes: Map<string, Route>;
  seen: SeenRequest[];
  /** Most requests open at the same time since the start or the last reset. */
  peak: () => number;
  resetPeak: () => void;
  close: () => Promise<void>;
}

export async function startImageServer(): Promise<ImageServer> {
  const routes = new Map<string, Route>();
  const seen: SeenRequest[] = [];
  let open = 0;
  let peak = 0;
  let trickleEnded = 0;
  const server = await listenLocal((req, res) => {
    const path = req.url ?? '/';
    seen.push({ path, headers: req.headers });
    open++;
    peak = Math.max(peak, open);
    const route = routes.get(path) ?? { status: 404, type: 'text/plain', body: 'not found' };
    setTimeout(() => {
      const headers: Record<string, string> = {};
      if (route.type) headers['Content-Type'] = route.type;
      res.writeHead(route.status ?? 200, headers);
      if (route.trickle) {
        const timer = setInterval(() => res.write('x'), 50);
        res.on('close', () => {
          clearInterval(timer);
          trickleEnded++;
          open--;
        });
        return;
      }
      res.end(route.body ?? '');
      open--;
    }, route.delay ?? 0);
  });
  return {
    origin: server.origin,
    trickleEnded: () => trickleEnded,
    routes,
    seen,
    peak: () => peak,
    resetPeak: () => {
      peak = open;
    },
    close: server.close,
  };
}

interface NodeFetchInit {
  method?: string;
  headers?: Record<string, string>;
  maxBytes?: number;
  signal?: AbortSignal | null;
}

/**
 * What fetchImageAsDataUrl needs of the shell's response; a body over `maxBytes` fails, as there,
 * and the signal ends the transfer, head or body.
 */
export function nodeFetch(url: string, init: NodeFetchInit = {}) {
  return new Promise<FetchLikeResponse>((resolve, reject) => {
    const aborted = () => new DOMException('The operation was aborted.', 'AbortError');
    if (init.signal?.aborted) return reject(aborted());
    const req = request(url, { method: init.method ?? 'GET', headers: init.headers }, (res) => {
      let received = 0;
      res.on('data', (b: Buffer) => {
        received += b.length;
        if (init.maxBytes !== undefined && received > init.maxBytes) res.destroy(new Error('answer too large'));
      });
      fetchLikeResponse(res).then(resolve, reject);
    });
    init.signal?.addEventListener('abort', () => {
      req.destroy();
      reject(aborted());
    });
    req.on('error', reject);
    req.end();
  });
}
