import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { classicTheme, densityScale } from '../render';
import type { Draft } from '../vault';
import type { ArticleInputs } from './articleInputs';
import { useArticleActions, type ArticleNow } from './useArticleActions';

const renders = vi.hoisted(() => ({ count: 0 }));
vi.mock('./articleInputs', async (actual) => {
  const real = await actual<typeof import('./articleInputs')>();
  return {
    ...real,
    renderInputs: (inputs: ArticleInputs) => {
      renders.count += 1;
      return real.renderInputs(inputs);
    },
  };
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let mount: Root;
beforeEach(() => {
  renders.count = 0;
  host = document.createElement('div');
  mount = createRoot(host);
});
afterEach(() => act(() => mount.unmount()));

const inputsOf = (text: string): ArticleInputs => ({
  text,
  theme: classicTheme,
  images: {},
  scale: densityScale('standard'),
  options: { linkFootnotes: false },
});
const draft = { id: 'd.md', name: 'd', content: '' } as Draft;

function Probe({ latest, open }: { latest: { current: ArticleNow }; open: boolean }) {
  return <output>{useArticleActions(latest, () => {}, open).publishTitle}</output>;
}
const show = (latest: { current: ArticleNow }, open: boolean) => act(() => mount.render(<Probe latest={latest} open={open} />));

describe('useArticleActions: the publish title', () => {
  it('renders nothing while the dialog is closed, however long the draft', () => {
    const latest = { current: { inputs: inputsOf('# 标题\n\n' + '一段。\n\n'.repeat(2000)), active: draft } };
    show(latest, false);
    show(latest, false);
    expect(renders.count).toBe(0);
    expect(host.textContent).toBe('');
  });

  it.each([
    ['its first heading', '# 开头\n\n正文。\n', '开头'],
    ['the draft name when it has none', '正文。\n', 'd'],
  ])('is worked out as the dialog opens, from the text then: %s', (_what, text, title) => {
    const latest = { current: { inputs: inputsOf('# 旧的\n'), active: draft } };
    show(latest, false);
    latest.current = { inputs: inputsOf(text), active: draft };
    show(latest, true);
    expect(host.textContent).toBe(title);
    expect(renders.count).toBe(1);
  });
});
