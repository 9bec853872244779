// Every text of web import: failures of fetching, the status line after an import, and the dialog.

export const READER_SITE = 'jina.ai';

export const fetchTexts = {
  cancelled: '已取消',
  timeout: '抓取超时了，这个页面可能加载太慢。',
  unreachable: (host: string, reason: string) => `连不上 ${host}：${reason}`,
  empty: '抓回来是空的 —— 这个页面多半要登录才看得到正文。',
  wechatUnreachable: (reason: string) => `打不开这篇文章：${reason}`,
  wechatStatus: (status: number) => `打不开这篇文章（HTTP ${status}）。`,
  wechatVerify: '微信要求验证后才让访问这篇文章。在浏览器里打开一次通过验证，过一会儿再试。',
  wechatDeleted: '这篇文章已经被发布者删除了。',
  wechatNoArticle: '这个链接里没有文章正文 —— 确认一下是不是文章页的地址。',
};

/** The reader service's own HTTP status. */
export function readerStatusMessage(status: number, hasKey: boolean): string {
  if (status === 401) return 'Jina 的 key 不对，去设置里改一下，或者干脆清空 —— 不填 key 也能用。';
  if (status === 402) return `Jina 这个 key 的额度用完了。清空 key 就回到免费额度，或者去 ${READER_SITE} 充值。`;
  if (status === 429) {
    return hasKey
      ? '请求太频繁了，等一会儿再试。'
      : '请求太频繁了（不填 key 是每分钟 20 次）。等一分钟再试，或者去设置里填一个免费 key。';
  }
  if (status === 451) return '这个页面拒绝被抓取。';
  if (status === 400 || status === 422) return '这个地址抓不出正文 —— 多半是登录墙、付费墙，或者压根不是文章页。';
  if (status >= 500) return `Jina 那边出错了（HTTP ${status}），稍后再试。`;
  return `抓取失败（HTTP ${status}）。`;
}

/** The fetched site's status, as the reader service reports it. */
export function siteStatusMessage(status: number): string {
  if (status === 404 || status === 410) return '这个链接打不开了（对方返回 404）。检查一下地址对不对。';
  if (status === 401 || status === 403) return '这个页面要登录才看得到，抓不到正文。';
  if (status === 429) return '对方站点觉得访问太频繁，拒绝了这次抓取。等一会儿再试。';
  if (status >= 500) return `对方站点这会儿有问题（HTTP ${status}），稍后再试。`;
  return `对方站点返回了 HTTP ${status}，没有正文可抓。`;
}

export const importTexts = {
  imageWriteFailed: '导入图片写盘失败',
  untitled: '网页导入',
  sourceLabel: '来源：',
  imageProgress: (done: number, total: number) => `正在存图 ${done}/${total}…`,
  done: (name: string, saved: number, missed: number) =>
    `已导入「${name}」` +
    (saved > 0 ? `，存了 ${saved} 张图` : '') +
    (missed > 0 ? `（${missed} 张没抓到，正文里还是外链）` : ''),
};

export const dialogTexts = {
  title: '从链接导入',
  section: '网页地址',
  field: '链接',
  placeholder: 'https://…',
  noteStart: '抓下来的是正文 —— 导航栏、侧边栏、推荐位、评论区都不会跟着进来。存成',
  root: '工作区根目录',
  noteEnd: '下的一篇新草稿，文件名就是文章标题。',
  withImages: '把正文里的图片一并存进工作区',
  imagesNoteStart: '建议开着：图落到 ',
  imagesFolder: 'images/',
  imagesNoteEnd: ' 里就成了本地文件，之后复制、导长图、推草稿都不用再看 对方图床的脸色。不开的话正文里留的还是外链。',
  fetching: '正在抓取正文…',
  cancel: '取消',
  submit: '抓取并新建草稿',
  busy: '导入中…',
};
