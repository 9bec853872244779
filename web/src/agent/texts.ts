// Every text the agent stream code shows, in one table.

export const TEXTS = {
  working: 'working',
  stopped: '已停下',
  processExit: (line: string) => `进程退出（${line}）`,
  exitSuffix: (code: number) => `（退出 ${code}）`,
  turnError: '这轮出错了',
  turnFailed: '这轮失败了',
  genericError: '出错了',
  detailSeparator: ' · ',
  listSeparator: '、',
  defaultToolName: 'tool',
  defaultMcpServer: 'mcp',
  shellVerb: 'shell',
  editVerb: 'edit',
  searchVerb: 'search',
  retrying: (attempt: number, max: number) => `重试中 ${attempt}/${max}`,
  retryingCount: (count: number) => `重试中（第 ${count} 次）`,
} as const;

export const AUTH_LABELS = {
  subscription: '订阅登录',
  apiKey: 'API key',
  apiKeyWith: (source: string) => `API key · ${source}`,
} as const;

export const RUN_ERROR_TEXTS = {
  notFound: (kind: string) =>
    `还没有找到 ${kind}。可以先按面板里的安装链接安装并登录，完成后重新打开 AI 面板；不使用 AI 也不影响编辑和发布。`,
  notSignedIn: (kind: string, command: string) => `${kind} 尚未登录。请在终端运行 ${command}，完成后回到这里重试。`,
  network: 'AI 服务连接失败，请检查网络后重试；文章仍保存在本地，不会丢失。',
  other: (message: string) => `AI 暂时没有启动成功：${message}。你可以先继续本地写作，稍后重试。`,
  unknownError: '未知错误',
} as const;

/** The command that signs a tool in, named in the not-signed-in note. */
export function loginCommand(kind: string): string {
  return kind === 'claude' ? 'claude auth login' : 'codex login';
}
