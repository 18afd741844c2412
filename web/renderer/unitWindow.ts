// Which units of a huge document are in the page as themselves: those within
// a pane's height of the view, as the engine reports them. Every other unit
// stands as its text (see standIn.tsx). A unit is let go only once it is
// farther off than it was taken in, so one at the edge does not come and go
// with every step of the wheel.

import { scrollerOf } from "./offscreenUnits";

/** At or above this much text a document is shown windowed. */
export const WINDOWED_CHARS = 4 * 1024 * 1024;

/** Units taken in: within a pane's height of the view. */
const TAKE_MARGIN = "100% 0px";
/** Units let go: beyond two panes' height of the view. */
const LET_GO_MARGIN = "200% 0px";
/** The units at the top of a text are themselves from the start: the first screen. */
export const FIRST_SHOWN = 3;

/** The attribute by which a unit box names its unit to the window. */
export const UNIT_KEY_ATTR = "data-unit-key";

export class UnitWindow {
  private take: IntersectionObserver | null = null;
  private letGo: IntersectionObserver | null = null;
  private readonly watched = new WeakSet<Element>();
  private readonly shown = new Set<string>();
  /** Every unit the window has heard of, shown or not. */
  private readonly known = new Set<string>();

  /** `changed` gets the keys of the units to show as themselves, whenever they change. */
  constructor(private readonly changed: (shown: ReadonlySet<string>) => void) {}

  /** Whether the unit is shown as itself. */
  has(key: string): boolean {
    return this.shown.has(key);
  }

  /** Shows the unit as itself now (a jump or a find step that lands in it); answers whether it was not yet. */
  bring(key: string): boolean {
    if (this.shown.has(key)) return false;
    this.shown.add(key);
    this.changed(new Set(this.shown));
    return true;
  }

  /** Starts watching unit boxes that are new on the page. */
  watch(boxes: Iterable<HTMLElement>): void {
    for (const box of boxes) {
      if (this.watched.has(box) || !box.isConnected) continue;
      if (!this.take) {
        const root = scrollerOf(box);
        if (typeof IntersectionObserver === "undefined") return;
        this.take = new IntersectionObserver((e) => this.report(e, true), { root, rootMargin: TAKE_MARGIN });
        this.letGo = new IntersectionObserver((e) => this.report(e, false), { root, rootMargin: LET_GO_MARGIN });
      }
      this.watched.add(box);
      this.take.observe(box);
      this.letGo?.observe(box);
    }
  }

  /** Shows units new to the window as themselves from the start, without a report (the first screen). */
  seed(keys: Iterable<string>): void {
    for (const key of keys) {
      if (this.known.has(key)) continue;
      this.known.add(key);
      this.shown.add(key);
    }
  }

  private report(entries: IntersectionObserverEntry[], taking: boolean): void {
    let change = false;
    for (const { target, isIntersecting } of entries) {
      const key = target.getAttribute(UNIT_KEY_ATTR);
      if (key === null) continue;
      this.known.add(key);
      if (taking && isIntersecting && !this.shown.has(key)) {
        this.shown.add(key);
        change = true;
      } else if (!taking && !isIntersecting && this.shown.has(key)) {
        this.shown.delete(key);
        change = true;
      }
    }
    if (change) this.changed(new Set(this.shown));
  }

  dispose(): void {
    this.take?.disconnect();
    this.letGo?.disconnect();
    this.take = null;
    this.letGo = null;
  }
}
