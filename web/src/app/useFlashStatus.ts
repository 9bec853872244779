// The status line: one text at a time, shown for a fixed time from its own start.
import { useCallback, useEffect, useRef, useState } from 'react';

export const FLASH_MS = 2200;

export function useFlashStatus(): [status: string, flashStatus: (text: string) => void] {
  const [status, setStatus] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flashStatus = useCallback((text: string) => {
    setStatus(text);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setStatus('');
    }, FLASH_MS);
  }, []);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return [status, flashStatus];
}
