import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';

const rendered = vi.hoisted(() => ({ texts: [] as string[] }));
// A stand-in renderer that notes every text it is asked to render.
vi.mock('streamdown', () => ({
  Streamdown: ({ children }: { children: string }) => {
    rendered.texts.push(children);
    return createElement('div', { className: 'agent-md' }, children);
  },
}));

import { AgentMarkdown, PIECE_BLOCKS } from './AgentMarkdown';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  vi.useFakeTimers();
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  rendered.texts = [];
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

/** Runs the timers, one task after another, until the reply stops changing. */
async function settle() {
  for (let i = 0; i < 100; i += 1) {
    const before = host.innerHTML;
    await act(async () => {
      await vi.runAllTimersAsync();
    });
    if (host.innerHTML === before) return;
  }
}

async function show(text: string) {
  await act(async () => {
    root.render(createElement(AgentMarkdown, { text }));
  });
  await settle();
}

const paragraphs = (n: number) => Array.from({ length: n }, (_, i) => `Paragraph **${i}**.`);
const shownText = () => [...host.querySelectorAll('.agent-md')].map((e) => e.textContent).join('\n\n');

it('shows a long reply whole, in pieces, and renders only the last piece again as it grows', async () => {
  const text = paragraphs(PIECE_BLOCKS * 3 + 1).join('\n\n');
  await show(text);
  expect(shownText()).toBe(text);
  expect(host.querySelectorAll('.agent-md')).toHaveLength(4);

  rendered.texts = [];
  await show(text + ' More');
  expect(rendered.texts).toEqual([`Paragraph **${PIECE_BLOCKS * 3}**. More`]);
  expect(shownText()).toBe(text + ' More');

  // The final text equals what streamed: nothing is rendered again.
  rendered.texts = [];
  await show(text + ' More');
  expect(rendered.texts).toEqual([]);
});

it('adds the pieces of a reply that arrives at once one task after another', async () => {
  const text = paragraphs(PIECE_BLOCKS * 5).join('\n\n');
  await act(async () => {
    root.render(createElement(AgentMarkdown, { text }));
    await Promise.resolve();
  });
  // The renderer loads on first use; once it has, one piece shows, then one more per task.
  await act(async () => {
    await vi.advanceTimersToNextTimerAsync();
  });
  const first = host.querySelectorAll('.agent-md:not(.agent-md-raw)').length;
  expect(first).toBeLessThan(5);
  await settle();
  expect(host.querySelectorAll('.agent-md')).toHaveLength(5);
  expect(shownText()).toBe(text);
});
