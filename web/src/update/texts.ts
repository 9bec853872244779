// Every text of the update dialog and the update store, in one table.
export const updateTexts = {
  dialogLabel: '应用更新',
  headingReady: '更新已就绪',
  headingAvailable: '有新版本',
  headingCheck: '检查更新',
  currentVersion: '当前版本',
  checking: ' 正在向发布页询问…',
  upToDate: '已经是最新版本。',
  notesLabel: '更新内容',
  readyNote: '新版本已经装好了。重启之后生效 —— 未保存的改动会先落盘，工作区不受影响。',
  installerNote: '安装过程由系统安装程序接管，期间应用会自行退出并重新打开。',
  failedLead: '也可以直接去',
  releasePage: '发布页 ',
  failedTail: '手动下载安装包。',
  downloading: (mb: string) => `正在下载… ${mb}`,
  downloadingPercent: (percent: number, mb: string, totalMb: string) => `正在下载… ${percent}%（${mb} / ${totalMb}）`,
  close: '关闭',
  skip: '忽略这个版本',
  later: '稍后',
  install: '下载并安装',
  restartLater: '下次启动再说',
  restartNow: '立即重启',
  retry: '重试',
  silentCheckFailed: '自动检查更新失败',
  unsupportedInstall: '这种安装方式不支持自动更新（Linux 上只有 AppImage 可以），请到发布页下载新版本。',
  unknownError: '未知错误',
};

/** The product's download page, linked from the update and settings dialogs. */
export const releasePageUrl = 'https://github.com/velk-editor/velk-editor/releases/latest';
