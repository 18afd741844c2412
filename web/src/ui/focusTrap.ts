// Keeps the keyboard inside a modal card: Tab past the last control comes
// back to the first, Shift+Tab before the first goes to the last, and a focus
// that has strayed outside (behind the scrim) is brought back in.

const FOCUSABLE =
  'a[href], button, input, select, textarea, summary, [tabindex], [contenteditable="true"], [contenteditable=""]';

/** The controls Tab reaches inside `box`, in order. */
export function tabStops(box: Element): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) =>
      !(el as HTMLButtonElement).disabled &&
      el.tabIndex >= 0 &&
      !el.closest("[hidden], [inert]") &&
      !(el instanceof HTMLInputElement && el.type === "hidden"),
  );
}

/**
 * Handles a Tab key press for a trap around `box`; true when it moved the
 * focus itself (the caller then suppresses the default).
 */
export function trapTab(e: Pick<KeyboardEvent, "key" | "shiftKey" | "ctrlKey" | "altKey" | "metaKey">, box: Element): boolean {
  if (e.key !== "Tab" || e.ctrlKey || e.altKey || e.metaKey) return false;
  const stops = tabStops(box);
  const active = box.ownerDocument.activeElement;
  if (stops.length === 0) {
    // Nothing to reach: the focus stays where it is, inside.
    return true;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  const inside = active instanceof Node && box.contains(active);
  if (!inside) {
    (e.shiftKey ? last : first).focus();
    return true;
  }
  if (e.shiftKey && (active === first || active === box)) {
    last.focus();
    return true;
  }
  if (!e.shiftKey && active === last) {
    first.focus();
    return true;
  }
  return false;
}
