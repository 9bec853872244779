// A fake of the WeChat API and of image hosts behind a mocked nativeFetch, for the tests.
import type { Mock } from 'vitest';

export interface SentRequest {
  url: string;
  path: string;
  query: URLSearchParams;
  method: string;
  headers: Record<string, string>;
  json?: Record<string, unknown>;
  form?: FormData;
}

export interface FakeAnswer {
  status?: number;
  json?: unknown;
  bytes?: Uint8Array;
  type?: string;
  /** Never answers; only the request's signal ends it. */
  hang?: boolean;
}

type Handler = (req: SentRequest) => FakeAnswer;

export const PNG_1PX =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

function answerOf(a: FakeAnswer, onCancel: () => void) {
  const status = a.status ?? 200;
  const bytes = a.bytes ?? new TextEncoder().encode(JSON.stringify(a.json ?? {}));
  return {
    status,
    ok: status >= 200 && status < 300,
    headers: new Headers({ 'content-type': a.type ?? 'application/json' }),
    json: async () => JSON.parse(new TextDecoder().decode(bytes)),
    arrayBuffer: async () => bytes.slice().buffer,
    body: { cancel: async () => onCancel() },
  };
}

/** Answers every request by path; unknown paths answer 404. Material uploads get numbered ids. */
export function fakeWechat(fetchMock: Mock) {
  const sent: SentRequest[] = [];
  const bodies = { cancelled: 0 };
  let materials = 0;
  const handlers = new Map<string, Handler>([
    ['/cgi-bin/stable_token', () => ({ json: { access_token: 'TOKEN-1', expires_in: 7200 } })],
    ['/cgi-bin/draft/count', () => ({ json: { total_count: 3 } })],
    [
      '/cgi-bin/material/add_material',
      () => {
        materials++;
        return { json: { url: `http://mmbiz.qpic.cn/mmbiz_png/m${materials}/0`, media_id: `MEDIA-${materials}` } };
      },
    ],
    ['/cgi-bin/draft/add', () => ({ json: { media_id: 'DRAFT-NEW' } })],
    ['/cgi-bin/draft/update', () => ({ json: { errcode: 0, errmsg: 'ok' } })],
  ]);
  fetchMock.mockImplementation(
    async (
      url: string,
      init: { method?: string; headers?: Record<string, string>; body?: unknown; signal?: AbortSignal } = {},
    ) => {
      const u = new URL(url);
      const req: SentRequest = {
        url,
        path: u.pathname,
        query: u.searchParams,
        method: init.method ?? 'GET',
        headers: { ...(init.headers ?? {}) },
      };
      if (typeof init.body === 'string') req.json = JSON.parse(init.body);
      else if (init.body instanceof FormData) req.form = init.body;
      sent.push(req);
      const handler = handlers.get(u.host + u.pathname) ?? handlers.get(u.pathname);
      const onCancel = () => void bodies.cancelled++;
      const answer = handler ? handler(req) : { status: 404, json: { message: 'no route' } };
      if (answer.hang)
        return new Promise<never>((_, reject) =>
          init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        );
      return answerOf(answer, onCancel);
    },
  );
  return {
    sent,
    /** How many answers had their body cancelled unread. */
    get cancelledBodies() {
      return bodies.cancelled;
    },
    on(path: string, handler: Handler) {
      handlers.set(path, handler);
    },
    to(path: string) {
      return sent.filter((r) => r.path === path);
    },
  };
}
