import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';

vi.mock('../../shell', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../shell')>()),
  invokeCommand: vi.fn(async (name: string) => (name === 'config_load' ? {} : null)),
}));
// The draft routes are faked; everything else of the client is the real one.
const real = vi.hoisted(() => ({ listDrafts: null as unknown as (typeof import('../client'))['listDrafts'] }));
vi.mock('../client', async (importOriginal) => {
  const client = await importOriginal<typeof import('../client')>();
  real.listDrafts = client.listDrafts;
  return { ...client, listDrafts: vi.fn(), getDraftArticles: vi.fn() };
});

import { loadAppConfig, removeAppConfig, setAppConfig } from '../../common';
import { getDraftArticles, listDrafts } from '../client';
import type { DraftArticle, DraftItem } from '../types';
import { DraftBoxDialog } from './DraftBoxDialog';
import { formatDraftTime } from './rows';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const list = vi.mocked(listDrafts);
const articles = vi.mocked(getDraftArticles);
let mount: Root;
const props = { onClose: vi.fn(), onPickTarget: vi.fn(), onOpenSettings: vi.fn() };

const article = (title: string, more: Partial<DraftArticle> = {}): DraftArticle => ({
  title,
  author: '',
  digest: '',
  content: `<p>${title} 正文</p>`,
  content_source_url: '',
  thumb_media_id: `thumb-${title}`,
  thumb_url: '',
  need_open_comment: 0,
  url: '',
  ...more,
});
const draft = (id: string, ...arts: DraftArticle[]): DraftItem => ({ media_id: id, update_time: 0, articles: arts });
const drafts = (n: number) => Array.from({ length: n }, (_, i) => draft(`m${i}`, article(`第 ${i} 篇`)));

async function render(open = true) {
  await act(async () => mount.render(<DraftBoxDialog open={open} {...props} />));
}
const $ = (sel: string) => document.querySelector(sel) as HTMLElement | null;
const $$ = (sel: string) => [...document.querySelectorAll(sel)] as HTMLElement[];
const button = (text: string, root: ParentNode = document) =>
  [...root.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement;
const click = (el: Element) => act(async () => void (el as HTMLElement).click());
const escape = () => act(async () => void document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));

beforeEach(async () => {
  await loadAppConfig();
  setAppConfig('wechat', JSON.stringify({ appid: 'wx1', secret: 'sec' }));
  list.mockReset();
  articles.mockReset();
  for (const fn of Object.values(props)) fn.mockReset();
  mount = createRoot(document.createElement('div'));
});
afterEach(() => act(() => mount.unmount()));

describe('DraftBoxDialog list', () => {
  it('shows one row per article of a collection and hands over the picked article', async () => {
    list.mockResolvedValue({
      total: 1,
      items: [
        draft(
          'm1',
          article('甲', { digest: '摘要乙' }),
          article('乙', { digest: '摘要乙' }),
          article('', { url: 'https://mp.example/s' }),
        ),
      ],
    });
    await render();
    expect(list).toHaveBeenCalledWith(expect.objectContaining({ appid: 'wx1' }), 0, 10);
    const rows = $$('.draft-row');
    expect(rows.map((r) => r.querySelector('.draft-index')!.textContent)).toEqual(['1', '2', '3']);
    expect(rows.every((r) => r.querySelector('.draft-meta')!.textContent!.includes('合集 3 篇'))).toBe(true);
    expect(rows[2].querySelector('.draft-title')!.textContent).toBe('3（无标题）');
    expect(rows[0].querySelector('.draft-cover.empty')).toBeTruthy();
    expect(rows[2].querySelector('[aria-label="在浏览器里打开"]')).toBeTruthy();
    expect(rows[0].querySelector('[aria-label="在浏览器里打开"]')).toBeNull();
    expect($('.modal-head h2')!.textContent).toBe('草稿箱');
    expect($('.modal-head > .draft-total')!.textContent).toBe('共 1 篇');

    await click(button('更新', rows[1]));
    expect(props.onPickTarget).toHaveBeenCalledWith({ mediaId: 'm1', index: 1, thumbMediaId: 'thumb-乙', title: '乙' }, '摘要乙');
  });

  it.each([
    { total: 10, next: false, hint: '1 / 1' },
    { total: 11, next: true, hint: '1 / 2' },
  ])('pages by drafts: total $total', async ({ total, next, hint }) => {
    list.mockResolvedValue({ total, items: drafts(10) });
    await render();
    expect($('.draft-page')!.textContent).toBe(hint);
    expect(button('上一页').disabled).toBe(true);
    expect(button('下一页').disabled).toBe(!next);
    if (!next) return;
    list.mockResolvedValueOnce({ total, items: drafts(1) });
    await click(button('下一页'));
    expect(list).toHaveBeenLastCalledWith(expect.anything(), 10, 10);
    expect($('.draft-page')!.textContent).toBe('2 / 2');
    expect(button('下一页').disabled).toBe(true);
    expect(button('上一页').disabled).toBe(false);
  });

  it('shows an empty box, and a failed load empties the list but keeps the page', async () => {
    list.mockResolvedValueOnce({ total: 0, items: [] });
    await render();
    expect($('.draft-empty')!.textContent).toBe('草稿箱是空的。');
    expect($('.modal-head')!.textContent).not.toContain('共');
    expect($('.draft-page')!.textContent).toBe('1 / 1');

    list.mockResolvedValueOnce({ total: 15, items: drafts(10) });
    await click(button('刷新'));
    list.mockResolvedValueOnce({ total: 15, items: drafts(5) });
    await click(button('下一页'));
    list.mockRejectedValueOnce(new Error(''));
    await click(button('刷新'));
    expect($$('.draft-row')).toHaveLength(0);
    expect($('.form-error')!.textContent).toBe('读取草稿箱失败');
    expect($('.draft-empty')).toBeNull();
    expect($('.draft-page')!.textContent).toBe('2 / 2');
  });

  it('while a load runs, the head close button still closes; the backdrop does not', async () => {
    list.mockReturnValue(new Promise(() => {}));
    await render();
    expect($('.form-progress')!.textContent).toBe('正在读取…');
    const backdrop = $('.modal-backdrop')!;
    await act(async () => void backdrop.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })));
    expect(props.onClose).not.toHaveBeenCalled();
    const close = $('.modal-head > .modal-close[aria-label="关闭"]') as HTMLButtonElement;
    expect(close.disabled).toBe(false);
    await click(close);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it('without credentials invites to fill them in and reports the client refusal on refresh', async () => {
    removeAppConfig('wechat');
    list.mockImplementation(real.listDrafts);
    await render();
    expect($('.draft-unconfigured')!.textContent).toContain('还没填公众号凭据，读不到草稿箱。');
    expect(list).not.toHaveBeenCalled();
    await click(button('去填凭据'));
    expect(props.onOpenSettings).toHaveBeenCalled();
    await click(button('刷新'));
    expect($('.form-error')!.textContent).toBe('缺少 AppID / AppSecret');
  });
});

describe('DraftBoxDialog reader', () => {
  it('reads the draft first article when the index is missing, in a sandboxed frame; Escape steps back then closes', async () => {
    list.mockResolvedValue({ total: 1, items: [draft('m1', article('甲'), article('乙'))] });
    articles.mockResolvedValueOnce([article('甲', { content: '<p>正文<script>parent.x=1</script></p>' })]);
    await render();
    await click(button('看正文', $$('.draft-row')[1]));
    expect(articles).toHaveBeenCalledWith(expect.anything(), 'm1');
    const frame = $('iframe.draft-preview') as HTMLIFrameElement;
    expect(frame.getAttribute('sandbox')).toBe('');
    expect(frame.getAttribute('title')).toBe('草稿正文');
    expect(frame.getAttribute('srcdoc')).toMatch(
      /^<!doctype html><html><head><meta charset="utf-8"><style>.*<\/style><\/head><body><p>正文/,
    );
    expect($('.modal-head h2')!.textContent).toBe('甲');
    expect(button('返回')).toBeTruthy();
    expect(button('刷新')).toBeUndefined();

    await escape();
    expect($('iframe')).toBeNull();
    expect($$('.draft-row')).toHaveLength(2);
    expect(props.onClose).not.toHaveBeenCalled();
    await escape();
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it('reports a draft without articles and keeps the list', async () => {
    list.mockResolvedValue({ total: 1, items: [draft('m1', article('甲'))] });
    articles.mockResolvedValueOnce([]);
    await render();
    await click(button('看正文'));
    expect($('.form-error')!.textContent).toBe('这篇草稿没有正文');
    expect($$('.draft-row')).toHaveLength(1);
  });
});

describe('formatDraftTime', () => {
  it('formats local time with two-digit fields, empty for 0', () => {
    expect(formatDraftTime(0)).toBe('');
    expect(formatDraftTime(new Date(2026, 0, 5, 7, 3).getTime() / 1000)).toBe('2026-01-05 07:03');
  });
});
