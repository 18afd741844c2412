// Holds a scroll position while late content (pictures, diagrams, maths)
// changes the column's height. Only one runs at a time: starting a new one
// ends the old, so anchor, outline and zoom keepers never fight.
/** What the reader does to scroll a pane: any of it makes the place theirs. */
export const USER_INPUT = ["wheel", "mousedown", "touchstart", "keydown"] as const;

export class ScrollKeeper {
  private stop: (() => void) | null = null;

  /**
   * Re-applies `apply` on every size change of `column` for `ms`. The reader's
   * own scrolling (wheel, scroll bar, keys) ends it at once (and calls
   * `onUserInput`): after that the place is theirs, not the one the keeper
   * remembers.
   */
  start(pane: HTMLElement, column: Element | null, apply: () => void, ms: number, onUserInput?: () => void): void {
    this.cancel();
    if (!column || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => apply());
    observer.observe(column);
    const timer = setTimeout(() => this.cancel(), ms);
    const cancel = () => {
      this.cancel();
      onUserInput?.();
    };
    for (const type of USER_INPUT) pane.addEventListener(type, cancel, { passive: true });
    this.stop = () => {
      observer.disconnect();
      clearTimeout(timer);
      for (const type of USER_INPUT) pane.removeEventListener(type, cancel);
    };
  }

  cancel(): void {
    const stop = this.stop;
    this.stop = null;
    stop?.();
  }

  get running(): boolean {
    return this.stop !== null;
  }
}
