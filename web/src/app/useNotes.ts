import { useCallback, useEffect, useRef, useState } from "react";

export const NOTE_MS = 6000;

/** The window's one transient note: the newest replaces the last and lives 6 s. */
export function useNotes(): [string | null, (text: string) => void] {
  const [note, setNote] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const raise = useCallback((text: string) => {
    clearTimeout(timer.current);
    setNote(text);
    timer.current = setTimeout(() => setNote(null), NOTE_MS);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [note, raise];
}
