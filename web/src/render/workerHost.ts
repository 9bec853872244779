// The render worker's side of the conversation: images kept from their one post, renders taken
// newest first (a request that a newer one overtook while it waited is dropped unrendered).
import { splitArticle, type ArticleSplit } from './articleChunks';
import {
  applyStringEdit,
  bodyFrame,
  splitEdit,
  stringEdit,
  type BodyFrame,
  type SplitEdit,
  type StringEdit,
} from './workerDelta';
import type { DensityScale } from './density';
import { highlighterReady, loadHighlighter } from './highlight';
import { renderArticle, type RenderResult } from './renderArticle';
import type { Theme } from './theme';
import type { RenderImages, RenderOptions } from './types';

export interface RenderRequest {
  kind: 'render';
  id: number;
  /** The draft, or its changes since the text of the request before (a draft of megabytes crosses once). */
  text: string | StringEdit;
  theme: Theme;
  scale: DensityScale | null;
  options: RenderOptions | null;
  /** Colour code blocks: the page's own render has the highlighter by now. */
  highlight: boolean;
}

/** The images the following renders resolve against; posted once each time the set changes. */
export interface ImagesMessage {
  kind: 'images';
  images: RenderImages;
}

export type ToWorker = RenderRequest | ImagesMessage;

/**
 * A render as changes to the one posted before it (every render is posted, also one the page no
 * longer waits for): the preview's pieces of the article (a long article's cutting is string work
 * that would otherwise hold up the page), and the article and its styled form as the page puts
 * them together from those.
 */
export interface RenderedMessage {
  kind: 'rendered';
  id: number;
  /** The body from the pieces, or as changes of its own when the pieces do not give it back. */
  body: { frame: BodyFrame } | { edit: StringEdit };
  /** The styled form: the body between these two strings, or else its own changes. */
  html: { around: [string, string] } | { edit: StringEdit };
  hasImage: boolean;
  split: SplitEdit;
  /** The new pieces' keys came ahead in `pieces` messages, and are empty here. */
  keysAhead: boolean;
}

/** New pieces' keys of a render, sent ahead of it in turns the page takes one task each. */
export interface PiecesMessage {
  kind: 'pieces';
  id: number;
  keys: string[];
}

export type FromWorker = RenderedMessage | PiecesMessage | { kind: 'failed'; id: number; reason: string };

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Characters of new pieces' keys per message: taking a message in, the page's thread copies all of
 * it at once, and a long article's keys would hold it up for a second.
 */
export const KEYS_PER_TURN = 1 << 20;

/** What a styled article adds around its body, when that is all it adds. */
function around(html: string, body: string): [string, string] | null {
  const end = html.lastIndexOf('</');
  const start = end - body.length;
  if (start < 0 || html.slice(start, end) !== body) return null;
  return [html.slice(0, start), html.slice(end)];
}

/**
 * The worker's message handler; `post` sends a reply back to the page. New keys of more than
 * `keysPerTurn` characters go ahead of their render in turns of about that size.
 */
export function createRenderHost(post: (message: FromWorker) => void, keysPerTurn = KEYS_PER_TURN): (message: ToWorker) => void {
  let images: RenderImages = {};
  /** The text of the last request that came in, which the next one's changes apply to. */
  let text = '';
  let latest: { req: RenderRequest; text: string } | null = null;
  let busy = false;
  let posted: { result: RenderResult; split: ArticleSplit } | null = null;

  function postRendered(id: number, result: RenderResult) {
    const split = splitArticle(result.body);
    const pieces = splitEdit(posted?.split ?? null, split);
    let size = 0;
    for (const c of pieces.fresh) size += c.key.length;
    const keysAhead = size > keysPerTurn;
    if (keysAhead) {
      let keys: string[] = [];
      let chars = 0;
      for (const c of pieces.fresh) {
        keys.push(c.key);
        chars += c.key.length;
        if (chars >= keysPerTurn) {
          post({ kind: 'pieces', id, keys });
          keys = [];
          chars = 0;
        }
      }
      if (keys.length) post({ kind: 'pieces', id, keys });
      pieces.fresh = pieces.fresh.map((c) => ({ key: '', base: c.base }));
    }
    const frame = bodyFrame(result.body, split);
    const wrap = around(result.html, result.body);
    post({
      kind: 'rendered',
      id,
      body: frame ? { frame } : { edit: stringEdit(posted?.result.body ?? null, result.body) },
      html: wrap ? { around: wrap } : { edit: stringEdit(posted?.result.html ?? null, result.html) },
      hasImage: result.hasImage,
      split: pieces,
      keysAhead,
    });
    posted = { result, split };
  }

  async function drain() {
    busy = true;
    while (latest) {
      const { req, text } = latest;
      latest = null;
      try {
        if (req.highlight && !highlighterReady()) await loadHighlighter();
        // Overtaken while the highlighter loaded.
        if (latest) continue;
        if (req.highlight && !highlighterReady()) {
          // Uncoloured code here would differ from the page's own render.
          post({ kind: 'failed', id: req.id, reason: 'the highlighter did not load' });
        } else {
          postRendered(req.id, renderArticle(text, req.theme, images, req.scale, req.options));
        }
      } catch (err) {
        post({ kind: 'failed', id: req.id, reason: String(err) });
      }
      // Lets the messages that came in during the render land before the next one is picked.
      await nextTask();
    }
    busy = false;
  }

  return (message) => {
    if (message.kind === 'images') {
      images = message.images;
      return;
    }
    // Every request's changes are taken as it comes, also one that a newer request overtakes.
    text = typeof message.text === 'string' ? message.text : applyStringEdit(text, message.text);
    latest = { req: message, text };
    if (!busy) void drain();
  };
}
