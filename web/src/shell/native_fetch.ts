// fetch() performed by the native side: every request of the page that leaves the machine goes
// through here. The answer is Response-like, with a body streamed chunk by chunk from the shell.
import { base64ToBytes, bytesToBase64 } from './base64';
import { invokeFacility } from './facilities';

export interface NativeRequestInit {
  method?: string;
  headers?: Record<string, string> | [string, string][] | Headers;
  body?: string | Uint8Array | ArrayBuffer | Blob | FormData | null;
  signal?: AbortSignal | null;
  /**
   * The most bytes the answer's body may have. The native side refuses a longer Content-Length up
   * front and ends the transfer with an error as soon as more arrives, so an endless answer never
   * fills memory. Without it the limit is 8 MiB, plenty for the JSON of an API answer; a caller that
   * expects more (an image, an article) sets its own.
   */
  maxBytes?: number;
}

interface Head {
  rid: number;
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

interface Chunk {
  done: boolean;
  data: string; // base64
}

async function bytesOf(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer());
}

async function encodeBody(body: NativeRequestInit['body']): Promise<unknown> {
  if (body == null) return null;
  if (typeof body === 'string') return { kind: 'text', text: body };
  if (body instanceof Uint8Array) return { kind: 'bytes', data: bytesToBase64(body) };
  if (body instanceof ArrayBuffer) return { kind: 'bytes', data: bytesToBase64(new Uint8Array(body)) };
  if (typeof FormData !== 'undefined' && body instanceof FormData) {
    const parts: unknown[] = [];
    for (const [name, value] of body.entries()) {
      if (typeof value === 'string') parts.push({ name, value });
      else
        parts.push({
          name,
          filename: value.name || 'blob',
          type: value.type || 'application/octet-stream',
          data: bytesToBase64(await bytesOf(value)),
        });
    }
    return { kind: 'form', parts };
  }
  if (typeof Blob !== 'undefined' && body instanceof Blob) return { kind: 'bytes', data: bytesToBase64(await bytesOf(body)) };
  throw new TypeError('nativeFetch: unsupported body');
}

function headerPairs(h: NativeRequestInit['headers']): [string, string][] {
  if (!h) return [];
  if (Array.isArray(h)) return h.map(([k, v]) => [k, v]);
  if (typeof Headers !== 'undefined' && h instanceof Headers) {
    const out: [string, string][] = [];
    h.forEach((v, k) => out.push([k, v]));
    return out;
  }
  return Object.entries(h as Record<string, string>);
}

function abortError(): Error {
  return new DOMException('The operation was aborted.', 'AbortError');
}

export class NativeResponse {
  readonly ok: boolean;
  readonly status: number;
  readonly statusText: string;
  readonly url: string;
  readonly headers: Headers;
  readonly body: ReadableStream<Uint8Array>;
  bodyUsed = false;

  constructor(head: Head, signal: AbortSignal | null | undefined) {
    this.status = head.status;
    this.statusText = head.statusText;
    this.ok = head.status >= 200 && head.status < 300;
    this.url = head.url;
    this.headers = new Headers();
    for (const [k, v] of head.headers) {
      try {
        this.headers.append(k, v);
      } catch {
        /* a header name the browser refuses is left out */
      }
    }
    const rid = head.rid;
    let finished = false;
    const cancel = () => {
      if (finished) return;
      finished = true;
      invokeFacility('http|fetch_cancel', { rid }).catch(() => {});
    };
    this.body = new ReadableStream<Uint8Array>({
      pull: async (controller) => {
        if (signal?.aborted) {
          cancel();
          controller.error(abortError());
          return;
        }
        const chunk = await invokeFacility<Chunk>('http|fetch_read_body', { rid });
        if (signal?.aborted) {
          cancel();
          controller.error(abortError());
          return;
        }
        if (chunk.data) controller.enqueue(base64ToBytes(chunk.data));
        if (chunk.done) {
          finished = true;
          controller.close();
        }
      },
      cancel: () => cancel(),
    });
    signal?.addEventListener('abort', cancel, { once: true });
  }

  async arrayBuffer(): Promise<ArrayBuffer> {
    const bytes = await this.bytesAll();
    return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
  }

  async text(): Promise<string> {
    return new TextDecoder().decode(await this.bytesAll());
  }

  async json(): Promise<unknown> {
    return JSON.parse(await this.text());
  }

  async blob(): Promise<Blob> {
    return new Blob([(await this.bytesAll()) as BlobPart], { type: this.headers.get('content-type') ?? '' });
  }

  private async bytesAll(): Promise<Uint8Array> {
    if (this.bodyUsed) throw new TypeError('body already used');
    this.bodyUsed = true;
    const reader = this.body.getReader();
    const parts: Uint8Array[] = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      size += value.length;
    }
    const out = new Uint8Array(size);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }
}

/** Like fetch(url, init), performed by the native side; only http and https URLs are allowed. */
export async function nativeFetch(url: string, init: NativeRequestInit = {}): Promise<NativeResponse> {
  const signal = init.signal;
  if (signal?.aborted) throw abortError();
  const body = await encodeBody(init.body);
  const rid = Math.floor(Math.random() * 2 ** 31);
  const sending = invokeFacility<Head>('http|fetch_send', {
    rid,
    url,
    method: (init.method ?? 'GET').toUpperCase(),
    headers: headerPairs(init.headers),
    body,
    ...(init.maxBytes !== undefined ? { max_bytes: init.maxBytes } : {}),
  });
  if (!signal) return new NativeResponse(await sending, signal);
  const onAbort = () => invokeFacility('http|fetch_cancel', { rid }).catch(() => {});
  signal.addEventListener('abort', onAbort, { once: true });
  try {
    const head = await Promise.race([
      sending,
      new Promise<never>((_, reject) => signal.addEventListener('abort', () => reject(abortError()), { once: true })),
    ]);
    return new NativeResponse(head, signal);
  } finally {
    signal.removeEventListener('abort', onAbort);
  }
}
