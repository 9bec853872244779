import { shellBridge, NO_SHELL } from './bridge';

/** Calls one of the program's own commands. Rejects with the native error text as a plain string. */
export function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = shellBridge();
  if (!bridge) return Promise.reject(NO_SHELL);
  return bridge.invoke(name, args) as Promise<T>;
}

/** Subscribes to a native event; resolves to the unsubscribe function. */
export function listenEvent<T = unknown>(name: string, handler: (payload: T) => void): Promise<() => void> {
  const bridge = shellBridge();
  if (!bridge) return Promise.reject(NO_SHELL);
  return bridge.listen(name, handler as (payload: unknown) => void);
}
