// One agent reply rendered as Markdown. The renderer is large, so it is loaded on first use;
// until then the raw text is shown. Its default sanitising and link hardening stay on.
//
// A reply is rendered block by block, each block memoised on its text: a streamed reply grows at
// its end, so an update renders its last block only, and the final text, which mostly equals what
// streamed, renders nothing again. Rendering the whole text on every update made a long answer's
// cost grow with the square of its length.
import { memo, useEffect, useMemo, useState, type ComponentType } from 'react';
import type { StreamdownProps } from 'streamdown';
import { markdownBlocks } from './markdownBlocks';

type Renderer = ComponentType<StreamdownProps>;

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

const MarkdownBlock = memo(function MarkdownBlock({ Md, text }: { Md: Renderer; text: string }) {
  return (
    <Md className="agent-md" controls={false} lineNumbers={false} linkSafety={LINK_SAFETY}>
      {text}
    </Md>
  );
});

export const AgentMarkdown = memo(function AgentMarkdown({ text }: { text: string }) {
  const [Md, setMd] = useState<Renderer | null>(() => renderer);
  const blocks = useMemo(() => markdownBlocks(text), [text]);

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
      {blocks.map((block, i) => (
        <MarkdownBlock key={i} Md={Md} text={block} />
      ))}
    </>
  );
});
