// Which units of a huge document are in the page as themselves: those within
// a pane's height of the view. Every other unit is a box of its height
// holding only its text, out of layout (see standIn.tsx). A unit is let go
// only once it is farther off than it was taken in, so one at the edge does
// not come and go with every step of the wheel.
//
// The window is worked out from the scroll position, with a look at the few
// boxes around the view, not by observers on every unit: the engine works
// out every observed box's place on every frame, and with tens of thousands
// of units that alone held a 30 MB document's page for seconds.
//
// A unit taken in is laid out at its true height; one above the view moves
// what the reader sees by the difference, which the pane is scrolled back by
// before it is painted. A unit let go keeps the height it had.

import { scrollerOf } from "./offscreenUnits";
import { copyWhole } from "./wholeCopy";

/** At or above this much text a document is shown windowed. */
export const WINDOWED_CHARS = 4 * 1024 * 1024;

/** Units taken in: within a pane's height of the view. */
const TAKE_PANES = 1;
/** Units let go: beyond two panes' height of the view. */
const LET_GO_PANES = 2;
/** The units at the top of a text are themselves from the start: the first screen. */
export const FIRST_SHOWN = 3;

/** The attribute by which a unit box names its unit to the window. */
export const UNIT_KEY_ATTR = "data-unit-key";

/** Height per character of a unit's text before any unit has been measured: body text in the reading column. */
const FIRST_PX_PER_CHAR = 0.6;
/** The least a guess gives a unit: a line and its gap. */
const LEAST_GUESS = 32;
/** Text measured before guesses follow what the page shows instead of the first rate. */
const CALIBRATED_CHARS = 20_000;

interface Known {
  box: HTMLElement;
  /** The unit's size as a guess goes by. */
  weight: number;
  /** Shown as itself, on the page now. */
  itself: boolean;
}

export class UnitWindow {
  private readonly shown = new Set<string>();
  /** Every unit the window has heard of, seeded or placed. */
  private readonly seeded = new Set<string>();
  private readonly listeners = new Map<string, () => void>();
  private readonly units = new Map<string, Known>();
  /** Each unit's height as last measured, kept when it stands as its text. */
  private readonly heights = new Map<string, number>();
  private readonly calibration = { height: 0, weight: 0 };
  private placedNow = new Set<HTMLElement>();
  private column: HTMLElement | null = null;
  private scroller: HTMLElement | null = null;
  private frame = 0;
  private resized: ResizeObserver | null = null;

  /** Whether the unit is shown as itself. */
  has = (key: string): boolean => this.shown.has(key);

  /** `listener` hears when the unit is to be shown as itself, or to stand as its text. */
  subscribe(key: string, listener: () => void): () => void {
    this.listeners.set(key, listener);
    return () => {
      if (this.listeners.get(key) === listener) this.listeners.delete(key);
    };
  }

  /** Shows units new to the window as themselves from the start (the first screen). */
  seed(keys: Iterable<string>): void {
    for (const key of keys) {
      if (this.seeded.has(key)) continue;
      this.seeded.add(key);
      this.shown.add(key);
    }
  }

  /**
   * A unit's box is on the page, new, or turned into the unit itself or
   * into its stand-in: it is given its height, and the window looks again.
   * Every box placed in one commit is handled together, before paint.
   */
  placed(box: HTMLElement, weight: number, itself: boolean): void {
    const key = box.getAttribute(UNIT_KEY_ATTR);
    if (key === null) return;
    this.units.set(key, { box, weight, itself });
    if (this.placedNow.size === 0) queueMicrotask(() => this.settle());
    this.placedNow.add(box);
  }

  /** The unit's box left the page. */
  removed(key: string, box: HTMLElement): void {
    if (this.units.get(key)?.box !== box) return;
    this.units.delete(key);
    this.resized?.unobserve(box);
  }

  private attach(box: HTMLElement): void {
    const column = box.parentElement;
    if (!column || column === this.column) return;
    this.detach();
    this.column = column;
    this.scroller = scrollerOf(column);
    this.scroller.addEventListener("scroll", this.schedule, { passive: true });
    addEventListener("resize", this.schedule);
    column.ownerDocument.addEventListener("copy", this.copy);
    this.resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver((entries) => this.measure(entries.map((e) => e.target as HTMLElement)));
  }

  private copy = (e: ClipboardEvent): void => {
    if (this.column) copyWhole(this.column, e);
  };

  private detach(): void {
    this.column?.ownerDocument.removeEventListener("copy", this.copy);
    this.scroller?.removeEventListener("scroll", this.schedule);
    removeEventListener("resize", this.schedule);
    this.resized?.disconnect();
    this.resized = null;
    cancelAnimationFrame(this.frame);
    this.frame = 0;
  }

  private guess(weight: number): number {
    const { height, weight: w } = this.calibration;
    const rate = w >= CALIBRATED_CHARS ? height / w : FIRST_PX_PER_CHAR;
    return Math.max(LEAST_GUESS, Math.round(weight * rate));
  }

  private settle(): void {
    const boxes = [...this.placedNow].filter((b) => b.isConnected);
    this.placedNow.clear();
    if (boxes[0]) this.attach(boxes[0]);
    const measuring: HTMLElement[] = [];
    for (const box of boxes) {
      const key = box.getAttribute(UNIT_KEY_ATTR)!;
      const known = this.units.get(key);
      if (!known) continue;
      if (known.itself) {
        box.style.removeProperty("height");
        measuring.push(box);
        this.resized?.observe(box);
      } else {
        box.style.height = `${this.heights.get(key) ?? this.guess(known.weight)}px`;
        this.resized?.unobserve(box);
      }
    }
    this.measure(measuring);
    this.schedule();
  }

  /**
   * Units shown as themselves took new heights: what those above the view
   * grew by is scrolled back, every reading before any writing.
   */
  private measure(boxes: HTMLElement[]): void {
    const scroller = this.scroller;
    if (!scroller || boxes.length === 0) return;
    const viewTop = scroller.getBoundingClientRect().top;
    let shift = 0;
    for (const box of boxes) {
      const key = box.getAttribute(UNIT_KEY_ATTR);
      const known = key === null ? undefined : this.units.get(key);
      if (!known?.itself || known.box !== box || !box.isConnected) continue;
      const rect = box.getBoundingClientRect();
      const before = this.heights.get(key!) ?? this.guess(known.weight);
      if (!this.heights.has(key!)) {
        this.calibration.height += rect.height;
        this.calibration.weight += known.weight;
      }
      this.heights.set(key!, rect.height);
      // Only a unit wholly above the view moves it; the reader is inside one
      // that reaches into the view, which grows below its top.
      if (rect.top + before <= viewTop) shift += rect.height - before;
    }
    if (shift) scroller.scrollTop += shift;
  }

  private schedule = (): void => {
    if (!this.frame && typeof requestAnimationFrame !== "undefined") this.frame = requestAnimationFrame(this.look);
  };

  /** Takes in the units near the view and lets go of those far off. */
  private look = (): void => {
    this.frame = 0;
    const column = this.column;
    const scroller = this.scroller;
    if (!column?.isConnected || !scroller) return;
    const view = scroller.getBoundingClientRect();
    const pane = scroller.clientHeight || view.height;
    const takeTop = view.top - TAKE_PANES * pane;
    const takeBottom = view.bottom + TAKE_PANES * pane;
    const changed: string[] = [];
    const boxes = column.children;
    // The first box reaching below the take zone's top, by halving.
    let lo = 0;
    let hi = boxes.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (boxes[mid].getBoundingClientRect().bottom > takeTop) hi = mid;
      else lo = mid + 1;
    }
    for (let i = lo; i < boxes.length; i++) {
      const box = boxes[i];
      if (box.getBoundingClientRect().top >= takeBottom) break;
      const key = box.getAttribute(UNIT_KEY_ATTR);
      if (key === null || this.shown.has(key)) continue;
      this.shown.add(key);
      changed.push(key);
    }
    const letTop = view.top - LET_GO_PANES * pane;
    const letBottom = view.bottom + LET_GO_PANES * pane;
    for (const key of this.shown) {
      const box = this.units.get(key)?.box;
      if (!box?.isConnected) continue;
      const rect = box.getBoundingClientRect();
      if (rect.bottom >= letTop && rect.top <= letBottom) continue;
      this.shown.delete(key);
      changed.push(key);
    }
    for (const key of changed) this.listeners.get(key)?.();
  };

  dispose(): void {
    this.detach();
    this.column = null;
    this.scroller = null;
  }
}
