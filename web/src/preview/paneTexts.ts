// Texts of the preview pane.
export const previewTexts = {
  pathTitle: '在顶栏的「排版」里更换',
  imageNote: '含图片 · 建议公众号内单独上传',
  phone: '手机',
  phoneTitle: '面板加宽会切到桌面版式',
  desktop: '桌面',
  desktopTitle: '面板收窄会切回手机版式',
  barTitle: (themeName: string) => `文章预览 · ${themeName}`,
  statusTime: '9:41',
  untitled: '未命名文章',
  author: 'TovoEditor',
  actions: ['分享', '收藏', '在看', '点赞'],
};

/** The byline's date: full year, month and day without leading zeros. */
export function bylineDate(d: Date): string {
  return `${d.getFullYear()} 年 ${d.getMonth() + 1} 月 ${d.getDate()} 日`;
}
