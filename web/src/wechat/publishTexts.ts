// Texts of the publishing pipeline and the publish dialog.
import type { ImageMeasure } from '../common';

const kb = (bytes: number) => Math.round(bytes / 1024);
const size = (m: ImageMeasure) => `${m.w}×${m.h} ${kb(m.bytes)}KB`;

export const limitTexts = {
  titleEmpty: '标题不能为空',
  titleTooLong: (n: number) => `标题 ${n} 字，超过微信 32 字上限`,
  authorTooLong: '作者超过微信 16 字上限',
  bodyEmpty: '正文不能为空',
  coverMissing: '缺少封面：请选择一张封面图',
  tooManyChars: (n: number) => `正文 ${n} 字符，超过微信 2 万字符上限`,
  tooManyBytes: (bytes: number) => `正文 ${kb(bytes)}KB，超过微信 1MB 上限`,
  splitHint: ' —— 拆成两篇',
  sentSize: (chars: number, bytes: number) => `实际发出的正文：${chars} 字符 / ${kb(bytes)}KB（上限 2 万字符、1MB）`,
} as const;

export const pipelineTexts = {
  gettingToken: '正在获取 access_token…',
  uploadingImages: (done: number, all: number) => `正在上传图片 ${done}/${all}…`,
  uploadingCover: '正在上传封面…',
  updatingDraft: '正在更新草稿…',
  addingDraft: '正在推送草稿…',
  reuploading: '素材已失效，正在重新上传…',
  imageFailed: (name: string, message: string) => `图片「${name}」上传失败：${message || '未知原因'}`,
  noCoverImage: '缺少封面：正文里没有图片，请在下面单独选一张',
  roundTripLog: (sent: ImageMeasure, stored: ImageMeasure, rendered: ImageMeasure | undefined) =>
    `[核对] 传出 ${size(sent)} → /0 存 ${size(stored)}` + (rendered ? ` → 正文用的 /640 出 ${size(rendered)}` : ''),
} as const;

export const reportTexts = {
  sent: (m: ImageMeasure) => `传出 ${size(m)}`,
  stored: (m: ImageMeasure) => `原图档 /0：${size(m)}`,
  rendered: (m: ImageMeasure) => `正文实际用的 /640：${size(m)}`,
  warn: '读者看到的是被规格化后的那一档 —— 这是微信对接口上传图的固定行为，改不了。',
  ok: '各档尺寸一致，没有被规格化。',
  address: '正文引用的地址：',
} as const;

export const dialogTexts = {
  labelNew: '推送到公众号草稿箱',
  labelUpdate: '更新公众号草稿',
  titleNew: '推送到草稿箱',
  titleUpdate: '更新草稿',
  notConfigured: '还没填公众号凭据 —— 去「设置」里填 AppID 与 AppSecret',
  checksFailed: '发布前检查未通过：',
  checkingConnection: '正在检查微信连接…',
  publishFailed: '推送失败',
  coverReadFailed: '封面图读取失败',
  mediaIdLog: '草稿 media_id',
  flash: (updated: boolean, uploaded: number, smallestEdge: number | undefined) =>
    `${updated ? '已更新草稿' : '已推送到草稿箱'}（换图 ${uploaded} 张${smallestEdge && smallestEdge > 0 ? `，最小长边 ${smallestEdge}px` : ''}）`,
  sectionTarget: '推到哪里',
  badgeOverwrite: '覆盖',
  untitled: '（无标题）',
  toNew: '改为新建',
  newHint: '在草稿箱里新建一篇',
  pickTarget: '改为更新已有草稿',
  sectionArticle: '这一篇',
  fieldTitle: '标题',
  titlePlaceholder: '必填，最多 32 字',
  fieldDigest: '摘要',
  digestPlaceholder: '留空则取正文开头',
  fieldCover: '封面',
  coverAlt: '封面预览',
  coverReplace: '换一张',
  coverPick: '选择封面',
  coverUseDraft: '改用草稿原封面',
  coverUseFirst: '改用正文第一张图',
  coverHintDraft: '不选则保留草稿原封面',
  coverHintFirst: '不选则用正文第一张图',
  sectionAccount: '推给哪个号',
  configured: '凭据已配置',
  notConfiguredHint: '还没填凭据，推不上去',
  changeCredentials: '改凭据',
  fillCredentials: '去填',
  sectionSettings: '发布设置',
  fieldAuthor: '作者',
  authorPlaceholder: '可空，最多 16 字',
  fieldSource: '原文链接',
  sourcePlaceholder: '可空，显示为「阅读原文」',
  openComment: '打开留言',
  checklistLabel: '发布前检查',
  checklistNote: '点击发布时会先在本机检查内容，再连接微信；发现问题会直接告诉你怎么改。',
  checklistItems: ['✓ 标题 ≤ 32 字', '✓ 正文 / 图片不为空', '✓ 封面可用', '✓ 作者 ≤ 16 字', '✓ 微信连接与草稿权限'],
  cancel: '取消',
  publishNew: '推到草稿箱',
  publishUpdate: '更新这篇草稿',
  busyNew: '推送中…',
  busyUpdate: '更新中…',
} as const;
