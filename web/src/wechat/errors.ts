// WeChat's error answers turned into one error type whose message explains the code in Chinese.

/** What each known errcode means to the user; every other code reads as `wechatUnknownError`. */
export const wechatErrorExplanations: Readonly<Record<number, string>> = Object.freeze({
  [-1]: '微信服务端繁忙，稍后重试',
  40001: 'AppSecret 不对，或这个 AppID 不是公众号的',
  40013: 'AppID 不合法',
  40164: '出口 IP 不在白名单里 —— 白名单是强制的，必须把下面这个 IP 填进控制台',
  40007: '素材 media_id 不合法',
  53400: '草稿内容不合法：标题、正文或封面为空',
  53401: '草稿内容含敏感信息，被微信拦下',
  53404: '账号已被限制发布能力',
  41001: '缺少 access_token',
  42001: 'access_token 已过期，重试一次即可',
  45009: '接口调用超过频率限制，等一会儿再试',
  48001: '微信说这个号没有该接口权限。下面是它的原话，拿这段去搜或问客服比我的猜测靠谱',
});

export const wechatUnknownError = '微信返回了一个错误';

const BLOCKED_IP = /invalid ip ([\d.]+)/i;

export class WechatError extends Error {
  readonly errcode: number;
  /** WeChat's own errmsg, empty when the answer had none. */
  readonly raw: string;
  /** The address WeChat refused, when its errmsg names one. */
  readonly blockedIp: string | undefined;

  constructor(errcode: number, raw: string) {
    const blockedIp = BLOCKED_IP.exec(raw)?.[1];
    let explanation = wechatErrorExplanations[errcode] ?? wechatUnknownError;
    if (errcode === 40164 && blockedIp) explanation += '：' + blockedIp;
    super(`${explanation}\n[errcode ${errcode}] ${raw}`);
    this.name = 'WechatError';
    this.errcode = errcode;
    this.raw = raw;
    this.blockedIp = blockedIp;
  }
}

export function isWechatError(err: unknown, code?: number): err is WechatError {
  return err instanceof WechatError && (code === undefined || err.errcode === code);
}
