import { useLayoutEffect, useRef } from 'react';

/**
 * A ref that holds the value of the last committed render, for stable callbacks, timers and
 * listeners that must see today's props without being made again. It is written in a layout
 * effect, never during render, so a render React throws away leaves it alone; it is up to date
 * before any effect or event handler of that commit runs. Reading it during render gives the
 * previous commit's value.
 */
export function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
