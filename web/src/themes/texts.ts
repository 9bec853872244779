// Every text the custom themes and the typesetting popover show, in one table.
export const themeTexts = {
  readFailed: '自定义主题读不了',
  deleted: '主题已删掉',
  deleteFailed: '删不掉主题',
  guideFailed: '写不了主题说明',
} as const;

export const typesetTexts = {
  dialog: '排版与外观',
  themeGroup: '文章主题',
  light: '浅色',
  dark: '深色',
  mine: '我的',
  ask: '让 Agent 做一个',
  askSub: '说清你想要的气质，它写成主题文件，预览立刻就变',
  densityGroup: '排版密度',
  bodyGroup: '正文',
  footnotes: '外链转脚注',
  footnotesSub: '正文里换成上标编号，地址收进文末引用（站内链接不动）',
  appearanceGroup: '界面外观',
  appearanceHint: '只影响编辑器自己，不写进稿子里。',
  cardTitle: (name: string, description: string) => `${name} — ${description}`,
  dropTitle: (name: string) => `删掉「${name}」`,
  dropLabel: (name: string) => `删掉主题 ${name}`,
} as const;

/** The request the agent's composer is seeded with; the user types the wish after the last line. */
export function themeAgentPrompt(guide: string, dir: string): string {
  return [
    '帮我做一个公众号文章主题。',
    '',
    `格式、全部字段和一个完整示例都在 ${guide}，动手前先读它。`,
    `主题文件写到 ${dir} 下面，文件名就是主题的 id（比如 celadon.json）。`,
    '存盘我这边预览立刻会变，我看了会告诉你哪儿再改，你改同一个文件就行。',
    '',
    '我想要：',
  ].join('\n');
}
