// The client's own failure and report texts.
export const clientTexts = {
  unreachable: '连不上微信接口',
  unreachablePrefix: '连不上微信接口：',
  missingCredentials: '缺少 AppID / AppSecret',
  noToken: '没拿到 access_token',
  imageFetchFailed: (status: number) => `拉取图片失败（HTTP ${status}）`,
  noImageUrl: '上传成功但没返回图片地址',
  noCoverMediaId: '封面上传成功但没返回 media_id',
  connectionOk: (n: number) => `连接正常，草稿箱接口可用（草稿箱现有 ${n} 篇）`,
  noDraftPermission: '凭据没问题，但草稿箱接口调不了。微信原话：\n',
  bodyImageLog: (name: string, w: number, h: number, kb: number, untouched: boolean) =>
    `[正文图] ${name} → ${w}×${h}，${kb}KB${untouched ? '，原样未重编码' : ''}`,
} as const;
