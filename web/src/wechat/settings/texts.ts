// Texts and outside addresses of the settings and about dialog.

/** Where an Official Account's AppID, AppSecret and IP allow-list are managed. */
export const WECHAT_CONSOLE_URL = 'https://developers.weixin.qq.com/console';
/** The reader service that web import sends pages through. */
export const READER_HOME_URL = 'https://jina.ai/reader';
/** The start of every API key the reader service issues. */
export const READER_KEY_PREFIX = 'jina_';

export const settingsTexts = {
  title: '设置',
  credentials: '公众号凭据',
  credentialsNoteBefore: '在',
  consoleLink: '微信开发者控制台 ',
  credentialsNoteAfter:
    '的「我的业务 → 公众号」里取（AppID、AppSecret、IP 白名单都在这里）。 只存在这台电脑上，请求直接发给微信，不过任何第三方。',
  appId: 'AppID',
  appIdPlaceholder: 'wx…',
  appSecret: 'AppSecret',
  secretPlaceholder: '••••••••',
  showSecret: '显示',
  hideSecret: '隐藏',

  allowList: 'IP 白名单',
  allowListBefore: '这一步',
  allowListBold: '不能跳过',
  allowListMiddle: '：出口 IP 不在白名单里，微信一律拒绝（40164），凭据填得再对也调不通。 取到下面这个 IP，粘进',
  allowListLink: '控制台 ',
  allowListAfter: '「我的业务 → 公众号」里的「IP 白名单」保存，才算配置完。',
  lookupIp: '获取出口 IP',
  unknownIp: '未知',
  copy: '复制',
  copied: '已复制',
  ipNote: '这是你本机的出口 IP。将这个 IP 复制配置到你的 IP 白名单即可。',

  webImport: '网页导入',
  readerNoteBefore: '「从链接导入」的正文提取走',
  readerLink: 'Jina Reader ',
  readerNoteAfter:
    '—— 不填 key 也能用，每分钟 20 次。填一个免费 key 可以提到每分钟 500 次。 这是本应用里唯一一处会经过第三方的请求，发过去的只有你要导入的那个网址。',
  readerKeyLabel: 'Jina API Key',
  readerKeyPlaceholder: `可空，${READER_KEY_PREFIX}…`,

  about: '关于',
  aboutName: 'TovoEditor',
  aboutCopy:
    ' 是一款面向公众号写作的 Markdown 编辑器：左侧管理本地草稿，中间专注写作，右侧实时预览公众号排版，支持复制富文本或推送到公众号草稿箱。',
  featuresTitle: '常用功能',
  features: [
    '把 `.md` 草稿放进工作区，编辑器会自动读取并保存。',
    '右侧 Agent 可润色全文、生成标题摘要、检查公众号格式。',
    '使用「复制正文」粘贴到公众号，或用「推草稿」直接发布到微信草稿箱。',
    '图片可直接拖入编辑器；设置中配置公众号凭据并测试连接。',
  ],
  changelog: '更新日志',
  version: (version: string) => (version ? `TovoEditor v${version}` : 'TovoEditor '),
  checkUpdate: '检查更新',
  checkingUpdate: '检查中…',
  upToDate: '已经是最新版本。',
  updateAvailable: (v: string) => `发现新版本 v${v}`,
  updateDownloading: (v: string) => `正在下载 v${v}…`,
  updateReady: (v: string) => `v${v} 已装好，重启即可生效`,
  viewUpdate: '查看',
  signedNoteBefore: '更新包由构建时的签名密钥签过名，验不过的一律拒装。也可以直接去',
  releaseLink: '发布页 ',
  signedNoteAfter: '看历史版本。',

  testConnection: '测试连接',
  testing: '检查中…',
  done: '完成',
  testFailed: '连接失败',
  ipFailed: '拿不到出口 IP',
} as const;
