// The keys of a menu, as desktop menus take them: the arrows move through
// the items and wrap, Home and End go to the first and the last.

/** The item to focus after `key` with item `at` focused (-1: none yet), or null for a key the menu leaves alone. */
export function menuMove(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return at < 0 ? 0 : (at + 1) % count;
    case "ArrowUp":
      return at < 0 ? count - 1 : (at - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

/** The items of a menu that can be chosen, in order. */
export function menuItems(menu: Element | null): HTMLElement[] {
  if (!menu) return [];
  return Array.from(menu.querySelectorAll<HTMLElement>('[role="menuitem"]')).filter(
    (el) => !(el as HTMLButtonElement).disabled,
  );
}
