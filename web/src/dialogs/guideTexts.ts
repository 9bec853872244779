// Texts of the Markdown guide dialog.
const tick = '`';
const fence = tick.repeat(3);

export const guideTexts = {
  title: 'Markdown 语法说明',
  intro: '用简单的纯文本标记组织文章，写完即可在右侧查看公众号排版效果。',
  done: '知道了',
  tipsTitle: '公众号写作提示',
  examples: [
    { title: '标题', lines: ['# 一级标题', '## 二级标题'] },
    { title: '强调', lines: ['**加粗**、*斜体*、~~删除线~~'] },
    { title: '链接与图片', lines: ['[链接文字](https://example.com)', '![图片说明](图片路径)'] },
    { title: '列表', lines: ['- 项目一', '- 项目二', '  - 子项目'] },
    { title: '引用', lines: ['> 这是一段引用', '> 可以有多行'] },
    { title: '代码', lines: [`${tick}行内代码${tick}`, fence, '代码块', fence] },
    { title: '表格', lines: ['| 项目 | 说明 |', '| --- | --- |', '| 标题 | 内容 |'] },
  ],
  tips: [
    '标题使用一级或二级标题，预览会自动套用当前主题。',
    '图片建议使用本地文件并拖入工作区，发布前会检查图片是否可上传。',
    '完成后可点「复制正文」粘贴到公众号，或点「推草稿」发送到草稿箱。',
  ],
} as const;
