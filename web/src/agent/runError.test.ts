import { describe, expect, it } from 'vitest';
import { explainRunError } from './runError';

describe('explainRunError', () => {
  it.each([
    [
      'claude',
      'spawn: No such file or directory',
      '还没有找到 claude。可以先按面板里的安装链接安装并登录，完成后重新打开 AI 面板；不使用 AI 也不影响编辑和发布。',
    ],
    [
      'codex',
      'ENOENT',
      '还没有找到 codex。可以先按面板里的安装链接安装并登录，完成后重新打开 AI 面板；不使用 AI 也不影响编辑和发布。',
    ],
    ['claude', 'HTTP 401 Unauthorized', 'claude 尚未登录。请在终端运行 claude auth login，完成后回到这里重试。'],
    ['codex', '请先登录', 'codex 尚未登录。请在终端运行 codex login，完成后回到这里重试。'],
    ['codex', 'Connection refused', 'AI 服务连接失败，请检查网络后重试；文章仍保存在本地，不会丢失。'],
    ['claude', '网络不可用', 'AI 服务连接失败，请检查网络后重试；文章仍保存在本地，不会丢失。'],
    ['claude', '工作区不在了：/x', 'AI 暂时没有启动成功：工作区不在了：/x。你可以先继续本地写作，稍后重试。'],
  ])('%s: %s', (kind, message, note) => {
    expect(explainRunError(kind, message)).toBe(note);
  });

  it('keeps the tool-not-found text of the runner whole, since it names none of the patterns', () => {
    const text =
      '没找到 claude —— PATH 和常见安装位置里都没有。装过的话，在终端里跑 `where claude`，把那个路径填到面板上的输入框里。';
    expect(explainRunError('claude', text)).toBe(`AI 暂时没有启动成功：${text}。你可以先继续本地写作，稍后重试。`);
  });

  it.each([
    [new Error('connect timeout'), 'AI 服务连接失败，请检查网络后重试；文章仍保存在本地，不会丢失。'],
    [{ message: 'login required' }, 'claude 尚未登录。请在终端运行 claude auth login，完成后回到这里重试。'],
    [undefined, 'AI 暂时没有启动成功：未知错误。你可以先继续本地写作，稍后重试。'],
    ['', 'AI 暂时没有启动成功：未知错误。你可以先继续本地写作，稍后重试。'],
    [42, 'AI 暂时没有启动成功：42。你可以先继续本地写作，稍后重试。'],
  ])('rejected with %j', (error, note) => {
    expect(explainRunError('claude', error)).toBe(note);
  });
});
