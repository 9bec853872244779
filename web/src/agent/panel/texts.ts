// Every text the agent panel shows, in one table.
import type { AgentKind } from '..';

export const PANEL_TEXTS = {
  title: 'Agent',
  kindsLabel: '用哪个 agent',
  historyTitle: '历史会话',
  newChat: '新对话',
  collapse: '收起',
  historyEmpty: '还没有聊过什么',
  untitled: '（没说什么）',
  deleteRow: '删掉这段记录',
  historyNoteBefore: '只收录从这个面板发起的对话。终端里开的那些在 ',
  historyNoteAfter: ' 自己那儿。',
  probing: '正在找本机的 claude / codex',
  contextTitle: (id: string) => `这轮会告诉它你正在看「${id}」`,
  quickLabel: '常用 AI 操作',
  placeholderProbing: '正在找本机的 claude / codex…',
  placeholderResume: '接着说…',
  placeholderNew: (kind: string) => `让 ${kind} 做点什么`,
  modelTitle: '用哪个模型',
  modelChip: '默认模型',
  effortTitle: '思考程度',
  effortChip: '思考',
  defaultItem: '默认',
  configuredNote: (kind: string, model: string) => `${kind} 现在配的是 ${model}`,
  followNote: (kind: string) => `跟着 ${kind} 自己的配置走`,
  sendTitle: '发送（Enter，Shift + Enter 换行）',
  send: '发送',
  stop: '停下',
  noToolHeading: 'AI 助手还未启用',
  noToolText: '不用 AI 也可以正常写作：直接编辑 Markdown、查看公众号预览、复制正文，或配置微信后推送草稿。',
  noToolHelp: '如果想让 AI 帮你润色、写标题或检查文章，任选一个安装并登录即可：',
  installClaude: '安装 Claude Code',
  installCodex: '安装 Codex CLI',
  missingBefore: 'AI 使用你本机已经登录的 ',
  missingMiddle: '，TovoEditor 不需要再填 API Key。 请先按官方文档安装并登录，再回到这里；如果已安装但没被找到，运行 ',
  missingAfter: '，把路径填这儿：',
  missingHelp: '任选一个即可：Claude Code 适合日常写作，Codex 也可以直接处理当前草稿。',
  binPlaceholder: (kind: string) => `/usr/local/bin/${kind}`,
  remember: '记住',
  yesterday: '昨天',
} as const;

/** The sentence put before the prompt when a draft is open, then a blank line. */
export function contextPrefix(activeId: string): string {
  return `（我正在编辑器里看着「${activeId}」这篇。）\n\n`;
}

export const KIND_NAMES: Record<AgentKind, string> = { claude: 'claude', codex: 'codex' };

export const INSTALL_URLS = {
  claude: 'https://docs.anthropic.com/en/docs/claude-code/setup',
  codex: 'https://github.com/openai/codex#installing-and-running-codex-cli',
} as const;

export const EFFORT_LEVELS: Record<AgentKind, readonly string[]> = {
  claude: ['low', 'medium', 'high', 'xhigh', 'max'],
  codex: ['low', 'medium', 'high', 'xhigh'],
};

export interface QuickAction {
  label: string;
  prompt: string;
}

export const QUICK_ACTIONS: readonly QuickAction[] = [
  {
    label: '润色全文',
    prompt:
      '请直接在当前打开的 Markdown 草稿上做中文润色：保留原意、结构和事实，只改善表达、断句与可读性。完成后说明改了什么。',
  },
  {
    label: '写标题摘要',
    prompt:
      '请阅读当前打开的 Markdown 草稿，给出 5 个适合微信公众号的标题和 3 个摘要候选。不要改文件，直接在回复中列出结果。',
  },
  {
    label: '检查发布',
    prompt:
      '请检查当前打开的 Markdown 草稿是否适合发布到微信公众号：关注标题、层级、链接、图片、字数和可能导致排版异常的内容。按“问题 / 建议”列出，不要直接改文件。',
  },
];
