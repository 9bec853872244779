// The footer message line of the WeChat dialogs.
import { FormMessage } from '../../dialogs';
import type { DialogMessage } from '../types';

export type { DialogMessage };

const frameKind = { ok: 'ok', warn: 'caution', fail: 'error' } as const;

export function DialogMessageLine({ message }: { message: DialogMessage | null }) {
  if (!message) return null;
  return <FormMessage kind={frameKind[message.kind]}>{message.message}</FormMessage>;
}

/** The error's own text, or the fallback when it carries none. */
export function failureText(err: unknown, fallback: string): string {
  const text = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
  return text || fallback;
}
