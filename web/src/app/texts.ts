// Texts of the page's outer layer: the boot screen and the folder gate.
export const bootTexts = {
  opening: '正在打开工作区…',
};

export const gateTexts = {
  mark: '火',
  heading: '选一个工作区',
  intro: '草稿和图片都直接存成这个文件夹里的普通文件，不放在浏览器里 —— 换台机器把文件夹带走就行。',
  tree: [
    '工作区/',
    '├── 随便怎么放.md   任意层级的 .md 点开就能编辑',
    '├── 系列/第一篇.md  文件夹随你建，左边就是它的真实样子',
    '└── images/         粘贴的图默认落这儿',
  ].join('\n'),
  agentBefore: '因为就是普通文件，你可以在这个目录里开一个 claude 或 codex 让它改稿， 这边会实时跟着变；也建议 ',
  agentCode: 'git init',
  agentAfter: ' 一下，改坏了能退回去。',
  choose: '选择文件夹',
  hint: '空文件夹也行。目录结构由你自己定，应用不往里塞任何配置文件。',
};
