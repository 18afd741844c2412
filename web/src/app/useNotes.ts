import { useCallback, useEffect, useRef, useState } from "react";

export const NOTE_MS = 6000;

/** What a note may offer besides its text: one button. */
export interface NoteAction {
  label: string;
  run(): void;
}

export interface Note {
  text: string;
  action?: NoteAction;
}

export type RaiseNote = (text: string, action?: NoteAction, lasting?: boolean) => void;

/**
 * The window's one note: the newest replaces the last and lives 6 s, or,
 * when `lasting`, until its offer is taken or another note replaces it.
 */
export function useNotes(): [Note | null, RaiseNote] {
  const [note, setNote] = useState<Note | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const raise = useCallback((text: string, action?: NoteAction, lasting = false) => {
    clearTimeout(timer.current);
    // Taking the offer answers the note, so it goes at once.
    const offer = action && {
      label: action.label,
      run: () => {
        clearTimeout(timer.current);
        setNote(null);
        action.run();
      },
    };
    setNote(offer ? { text, action: offer } : { text });
    if (!lasting) timer.current = setTimeout(() => setNote(null), NOTE_MS);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [note, raise];
}
