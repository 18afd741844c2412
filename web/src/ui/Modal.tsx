// The frame every modal dialog of the window shares: a scrim that cancels on
// a press outside the card, a header with the title and a close button, and
// the keyboard contract — Escape closes, focus moves in when the dialog opens,
// stays inside while it is open, and goes back where it was once it closes.
import { useEffect, useRef, type ReactNode } from "react";
import { tabStops, trapTab } from "./focusTrap";

interface Props {
  label: string;
  title: string;
  closeLabel: string;
  cardClass?: string;
  onClose: () => void;
  // The element to focus first, given the card.
  initialFocus: (card: HTMLDivElement | null) => HTMLElement | null | undefined;
  children: ReactNode;
}

export function Modal({ label, title, closeLabel, cardClass, onClose, initialFocus, children }: Props) {
  const card = useRef<HTMLDivElement>(null);
  const focusFirst = useRef(initialFocus);
  focusFirst.current = initialFocus;
  // Owners hand a new onClose with every render; the set-up below must run
  // once per opening, or each change inside the dialog would move the focus.
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        close.current();
      } else if (card.current && trapTab(e, card.current)) {
        e.preventDefault();
      }
    };
    // Focus sent behind the scrim (by a script, or a press the scrim let
    // through) comes back to the dialog.
    const stray = (e: FocusEvent) => {
      const box = card.current;
      if (!box || !(e.target instanceof Node) || box.contains(e.target)) return;
      (tabStops(box)[0] ?? box).focus();
    };
    window.addEventListener("keydown", key);
    document.addEventListener("focusin", stray);
    const before = document.activeElement as HTMLElement | null;
    focusFirst.current(card.current)?.focus();
    return () => {
      window.removeEventListener("keydown", key);
      document.removeEventListener("focusin", stray);
      before?.focus?.();
    };
  }, []);

  return (
    <div
      className="pm-modal"
      role="dialog"
      aria-modal="true"
      aria-label={label}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className={cardClass ? `pm-modal__card ${cardClass}` : "pm-modal__card"} ref={card} tabIndex={-1}>
        <div className="pm-modal__head">
          <h2 className="pm-modal__title">{title}</h2>
          <button type="button" className="pm-btn pm-btn--icon" aria-label={closeLabel} onClick={onClose}>
            ✕
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
