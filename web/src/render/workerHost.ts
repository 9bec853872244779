// The render worker's side of the conversation: images kept from their one post, renders taken
// newest first (a request that a newer one overtook while it waited is dropped unrendered).
import { splitArticle, type ArticleSplit } from './articleChunks';
import { packStrings, splitEdit, stringEdit, type PackedStrings, type SplitEdit, type StringEdit } from './workerDelta';
import type { DensityScale } from './density';
import { highlighterReady, loadHighlighter } from './highlight';
import { renderArticle, type RenderResult } from './renderArticle';
import type { Theme } from './theme';
import type { RenderImages, RenderOptions } from './types';

export interface RenderRequest {
  kind: 'render';
  id: number;
  text: string;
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
 * longer waits for): the article, its styled form, and the preview's pieces of it, since cutting
 * a long article is string work that would otherwise hold up the page.
 */
export interface RenderedMessage {
  kind: 'rendered';
  id: number;
  body: StringEdit;
  /** The styled form: the body between these two strings, or else its own changes. */
  html: { around: [string, string] } | { edit: StringEdit };
  hasImage: boolean;
  split: SplitEdit;
  /** When set, the body's new middle and then the new pieces' keys, which come empty in the edits. */
  packed: PackedStrings | null;
}

export type FromWorker = RenderedMessage | { kind: 'failed'; id: number; reason: string };

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Text of a render's changes (characters) from which it crosses to the page packed. */
export const PACK_FROM = 65536;

/** What a styled article adds around its body, when that is all it adds. */
function around(html: string, body: string): [string, string] | null {
  const end = html.lastIndexOf('</');
  const start = end - body.length;
  if (start < 0 || html.slice(start, end) !== body) return null;
  return [html.slice(0, start), html.slice(end)];
}

/**
 * The worker's message handler; `post` sends a reply back to the page with the buffers that move
 * across with it. Changes of `packFrom` characters or more cross packed.
 */
export function createRenderHost(
  post: (message: FromWorker, transfer: Transferable[]) => void,
  packFrom = PACK_FROM,
): (message: ToWorker) => void {
  let images: RenderImages = {};
  let latest: RenderRequest | null = null;
  let busy = false;
  let posted: { result: RenderResult; split: ArticleSplit } | null = null;

  function postRendered(id: number, result: RenderResult) {
    const split = splitArticle(result.body);
    const body = stringEdit(posted?.result.body ?? null, result.body);
    const wrap = around(result.html, result.body);
    const pieces = splitEdit(posted?.split ?? null, split);
    let size = body.middle.length;
    for (const c of pieces.fresh) size += c.key.length;
    const packed = size >= packFrom ? packStrings([body.middle, ...pieces.fresh.map((c) => c.key)]) : null;
    if (packed) {
      body.middle = '';
      pieces.fresh = pieces.fresh.map((c) => ({ key: '', base: c.base }));
    }
    post(
      {
        kind: 'rendered',
        id,
        body,
        html: wrap ? { around: wrap } : { edit: stringEdit(posted?.result.html ?? null, result.html) },
        hasImage: result.hasImage,
        split: pieces,
        packed,
      },
      packed ? [packed.units.buffer, packed.lengths.buffer] : [],
    );
    posted = { result, split };
  }

  async function drain() {
    busy = true;
    while (latest) {
      const req = latest;
      latest = null;
      try {
        if (req.highlight && !highlighterReady()) await loadHighlighter();
        // Overtaken while the highlighter loaded.
        if (latest) continue;
        if (req.highlight && !highlighterReady()) {
          // Uncoloured code here would differ from the page's own render.
          post({ kind: 'failed', id: req.id, reason: 'the highlighter did not load' }, []);
        } else {
          postRendered(req.id, renderArticle(req.text, req.theme, images, req.scale, req.options));
        }
      } catch (err) {
        post({ kind: 'failed', id: req.id, reason: String(err) }, []);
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
    latest = message;
    if (!busy) void drain();
  };
}
