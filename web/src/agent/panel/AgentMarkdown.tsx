// One agent reply rendered as Markdown. The renderer is large, so it is loaded on first use;
// until then the raw text is shown. Its default sanitising and link hardening stay on.
import { useEffect, useState, type ComponentType } from 'react';
import type { StreamdownProps } from 'streamdown';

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

export function AgentMarkdown({ text }: { text: string }) {
  const [Md, setMd] = useState<Renderer | null>(() => renderer);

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
    <Md className="agent-md" controls={false} lineNumbers={false} linkSafety={{ enabled: false }}>
      {text}
    </Md>
  );
}
