// A failed `agent_run` as a note the user can act on.
import { member } from './json';
import { loginCommand, RUN_ERROR_TEXTS } from './texts';

const NOT_FOUND = ['not found', 'no such file', 'enoent', '找不到'];
const NOT_SIGNED_IN = ['auth', 'login', 'unauthorized', '401', '登录', '认证'];
const NETWORK = ['network', 'timeout', 'connect', '网络', '连接'];

function errorMessage(error: unknown): string {
  if (error === undefined || error === null) return '';
  if (error instanceof Error) return error.message;
  const message = member(error, 'message');
  if (typeof message === 'string') return message;
  return String(error);
}

function mentions(message: string, patterns: string[]): boolean {
  return patterns.some((p) => message.includes(p));
}

export function explainRunError(kind: string, error: unknown): string {
  const message = errorMessage(error);
  const lower = message.toLowerCase();
  if (mentions(lower, NOT_FOUND)) return RUN_ERROR_TEXTS.notFound(kind);
  if (mentions(lower, NOT_SIGNED_IN)) return RUN_ERROR_TEXTS.notSignedIn(kind, loginCommand(kind));
  if (mentions(lower, NETWORK)) return RUN_ERROR_TEXTS.network;
  return RUN_ERROR_TEXTS.other(message || RUN_ERROR_TEXTS.unknownError);
}
