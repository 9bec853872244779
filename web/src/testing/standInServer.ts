// For the import tests: a server on 127.0.0.1 that stands in for every outside host, and a
// nativeFetch stand-in that sends "https://host/path" to "{server}/host/path" with Node's client.
import { request, type IncomingHttpHeaders } from 'node:http';
import { fetchLikeResponse, listenLocal, type FetchLikeResponse } from './localHttp';

export interface Answer {
  status?: number;
  type?: string;
  body?: string | Buffer;
  /** Milliseconds before the answer. */
  delay?: number;
}

export interface SeenRequest {
  /** The address as the page asked for it. */
  url: string;
  method: string;
  headers: IncomingHttpHeaders;
  body: string;
}

export interface StandInServer {
  origin: string;
  /** Keyed by the page's address ("https://host/path"). */
  routes: Map<string, Answer>;
  seen: SeenRequest[];
  close(): Promise<void>;
}

export async function startStandIn(): Promise<StandInServer> {
  const routes = new Map<string, Answer>();
  const seen: SeenRequest[] = [];
  const server = await listenLocal((req, res) => {
    const parts: Buffer[] = [];
    req.on('data', (b: Buffer) => parts.push(b));
    req.on('end', () => {
      const url = decodeURIComponent(req.headers['x-page-url'] as string);
      seen.push({ url, method: req.method ?? '', headers: req.headers, body: Buffer.concat(parts).toString() });
      const answer = routes.get(url) ?? { status: 404, type: 'text/plain', body: 'not found' };
      setTimeout(() => {
        if (res.destroyed) return;
        res.writeHead(answer.status ?? 200, { 'Content-Type': answer.type ?? 'text/plain' });
        res.end(answer.body ?? '');
      }, answer.delay ?? 0);
    });
  });
  return { origin: server.origin, routes, seen, close: server.close };
}

interface Init {
  method?: string;
  headers?: Record<string, string> | [string, string][];
  body?: string | null;
  signal?: AbortSignal | null;
}

function abortError(): Error {
  return new DOMException('The operation was aborted.', 'AbortError');
}

/** What the import code needs of the shell's response, over a real connection to the stand-in. */
export function standInFetch(server: () => StandInServer) {
  return (url: string, init: Init = {}) =>
    new Promise<FetchLikeResponse>((resolve, reject) => {
      const signal = init.signal;
      if (signal?.aborted) return reject(abortError());
      const page = new URL(url);
      const headers: Record<string, string> = Object.fromEntries(
        Array.isArray(init.headers) ? init.headers : Object.entries(init.headers ?? {}),
      );
      headers['X-Page-Url'] = encodeURIComponent(url);
      const req = request(
        server().origin + '/' + page.host + page.pathname + page.search,
        { method: init.method ?? 'GET', headers },
        (res) => {
          fetchLikeResponse(res).then(resolve, reject);
        },
      );
      signal?.addEventListener('abort', () => {
        req.destroy();
        reject(abortError());
      });
      req.on('error', reject);
      req.end(init.body ?? undefined);
    });
}
