// Texts of the copy action and the remote-image helpers, as the user and the log see them.

export const copyTexts = {
  fetching: (done: number, total: number) => `正在抓取外链图 ${done}/${total}…`,
  copied: (shortcut: string, failed: number) =>
    `已复制，去公众号 ${shortcut} 粘贴` + (failed > 0 ? `（${failed} 张外链图没抓到，仍是外链）` : ''),
  failed: '复制失败',
  asyncRefused: '异步剪贴板写入失败，改用选区复制',
};

export const imageTexts = {
  fetchFailed: '外链图抓取失败',
  httpStatus: (status: number) => `HTTP ${status}`,
  notImage: (type: string) => `不是图片（${type || '未知类型'}）`,
  timedOut: (url: string, seconds: number) => `图片 ${url} ${seconds} 秒内没有下载完`,
};
