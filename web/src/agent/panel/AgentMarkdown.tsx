// One agent reply rendered as Markdown. The renderer is large, so it is loaded on first use;
// until then the raw text is shown. Its default sanitising and link hardening stay on.
//
// A long reply is rendered in pieces of a few blocks, each piece memoised on its text: a streamed
// reply grows at its end, so an update renders its last piece only, and a final text that equals
// what streamed renders nothing again. Pieces not yet shown are added a few per task, so a long
// answer that arrives at once (or a long conversation opened from the history) never holds the
// page for the whole of its rendering.
import { memo, useEffect, useMemo, useRef, useState, type ComponentType } from 'react';
import type { StreamdownProps } from 'streamdown';
import { markdownPieces } from './markdownBlocks';

type Renderer = ComponentType<StreamdownProps>;

/** Blocks per piece: small enough for one piece to render within a frame or two. */
export const PIECE_BLOCKS = 12;

let renderer: Renderer | null = null;
let loading: Promise<Renderer> | null = null;

function loadRenderer(): Promise<Renderer> {
  if (!loading) {
    loading = import('streamdown').then((m) => {
      renderer = m.Streamdown as Renderer;
      return renderer;
    });
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

// One object for every render, so the renderer's own memo sees unchanged props.
const LINK_SAFETY = { enabled: false };

const MarkdownPiece = memo(function MarkdownPiece({ Md, text }: { Md: Renderer; text: string }) {
  return (
    <Md className="agent-md" controls={false} lineNumbers={false} linkSafety={LINK_SAFETY}>
      {text}
    </Md>
  );
});

// Each step of showing a long reply aims at this much work in one task; the number of pieces a
// step adds follows what the last step cost, at most doubling.
const REVEAL_BUDGET_MS = 40;
const MAX_REVEAL_STEP = 64;

/** How many of `total` pieces to show: more with each task, as many as fit the budget, until all are. */
function useRevealed(total: number): number {
  const [revealed, setRevealed] = useState(1);
  const step = useRef(1);
  const askedAt = useRef<number | null>(null);
  useEffect(() => {
    if (askedAt.current !== null) {
      const took = Math.max(performance.now() - askedAt.current, 1);
      askedAt.current = null;
      const fit = Math.floor((step.current * REVEAL_BUDGET_MS) / took);
      step.current = Math.max(1, Math.min(fit, step.current * 2, MAX_REVEAL_STEP));
    }
    if (revealed >= total) return undefined;
    const timer = setTimeout(() => {
      askedAt.current = performance.now();
      setRevealed((n) => n + step.current);
    }, 0);
    return () => clearTimeout(timer);
  }, [revealed, total]);
  return Math.min(revealed, total);
}

export const AgentMarkdown = memo(function AgentMarkdown({ text }: { text: string }) {
  const [Md, setMd] = useState<Renderer | null>(() => renderer);
  const pieces = useMemo(() => markdownPieces(text, PIECE_BLOCKS), [text]);
  const revealed = useRevealed(pieces.length);

  useEffect(() => {
    if (Md) return undefined;
    let alive = true;
    loadRenderer().then(
      (r) => {
        if (alive) setMd(() => r);
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [Md]);

  if (!Md) return <div className="agent-md agent-md-raw">{text}</div>;
  return (
    <>
      {pieces.slice(0, revealed).map((piece, i) => (
        <MarkdownPiece key={i} Md={Md} text={piece} />
      ))}
    </>
  );
});
