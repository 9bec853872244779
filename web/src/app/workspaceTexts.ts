// Texts of the Workspace screen: the toolbar and the split bar.
import { shortcutLabel } from '../common';

export const toolbarTexts = {
  brand: 'TovoEditor',
  docSaving: '正在保存…',
  docSaved: '已保存到工作区',
  viewModes: '工作区模式',
  update: '新版本',
  updateTitle: '有新版本可以安装',
  typeset: '排版',
  typesetTitle: '文章主题、排版密度、界面外观',
  settings: '设置',
  settingsTitle: '设置（公众号凭据）',
  guide: 'MD 语法',
  guideTitle: 'Markdown 语法说明',
  agent: 'Agent',
  agentTitle: '让本地的 claude / codex 在这个工作区里改稿',
  longImage: '长图',
  longImageBusy: '渲染中…',
  longImageTitle: '把整篇正文渲染成一张长图 PNG',
  copy: '复制正文',
  copyBusy: '处理中…',
  copyTitle: () => `复制为富文本，去公众号编辑器 ${shortcutLabel('V')} 粘贴`,
  draftBox: '草稿箱',
  draftBoxTitle: '草稿箱：看看公众号上已有哪些草稿',
  publish: '推草稿',
  publishTitle: '换图后直接推进公众号草稿箱',
};

export const splitTexts = {
  barTitle: '拖动调整 · 双击复位',
};
