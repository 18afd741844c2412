// A modal dialog's keyboard contract: Escape closes it, focus moves into it
// when it opens and goes back where it was once it closes.
import { useEffect, useRef } from "react";

export function useModalKeys(onClose: () => void, initialFocus: () => HTMLElement | null | undefined): void {
  const focusFirst = useRef(initialFocus);
  focusFirst.current = initialFocus;
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onClose();
      }
    };
    window.addEventListener("keydown", key);
    const before = document.activeElement as HTMLElement | null;
    focusFirst.current()?.focus();
    return () => {
      window.removeEventListener("keydown", key);
      before?.focus?.();
    };
  }, [onClose]);
}
