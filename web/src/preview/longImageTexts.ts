// Texts of the long image export, as the user and the log see them.

export const longImageTexts = {
  empty: '正文为空',
  tooLong: (h: number) => `文章过长（约 ${h}px），超出浏览器画布上限，建议分篇导出`,
  renderFailed: '长图渲染失败',
  noCanvas: '无法创建画布',
  encodeFailed: '长图编码失败',
  exported: '长图已导出',
  exportFailed: '长图导出失败',
  /** The file name proposed when no draft is open. */
  defaultName: '长图',
  /** The byline's author. */
  author: 'TovoEditor',
};
