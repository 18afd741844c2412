// Every change to a long page costs the engine a frame's work over the whole
// page, and laying out what arrives costs as much again: on a 2 MB document,
// seconds. So a unit box is handed to the engine to skip while it is off
// screen (`content-visibility: auto`) from the moment it arrives, with a
// height guessed from its text; the engine lays it out when the reader comes
// near it, and remembers the height it then had.
//
// The engine lays a unit out only once it reaches into the pane; units
// within a pane's height of the view are laid out beforehand, so that one
// the reader scrolls towards has its true height before it comes into view.
// Without scroll anchoring in the engine, a unit above the view that takes
// its true height would move what the reader sees: the pane is scrolled by
// the difference in the same frame, so nothing moves.
//
// Skipping spares the engine the layout of a far unit, not the layers its
// boxes keep: every relatively positioned box (a formula has dozens) and
// every box that clips its overflow. The engine walks all of them on each
// step the reading pane scrolls: on a 2 MB document with formulas, some
// 45,000, for 80–100 ms every few frames. So a far unit is also marked
// `is-far`, under which its boxes stand unpositioned and unclipped; nothing
// of it is painted or measured then, and the mark goes in the same step as
// the unit is laid out again, before the reader reaches it.
//
// A unit with pictures, diagrams or charts is never skipped: they take their
// size late, and a skipped unit would keep the height it was given.
//
// Skipping contains the unit's margins: those of its first and last blocks
// no longer collapse with the neighbouring units' as they did through a
// plain box. Once two neighbours have been laid out, the lower one's top
// margin gives back what collapsing took, so the gaps between blocks stay
// what they were. (Reading a skipped unit's styles would have the engine
// work them out there and then: tens of milliseconds a unit.)

import { LATE_SIZE_CLASS } from "./blocks/Block";

interface Edges {
  /** The unit's content's own margins, as they stand inside a box of its own. */
  top: number;
  bottom: number;
}

function inFlow(el: Element): boolean {
  const style = getComputedStyle(el);
  return style.display !== "none" && style.position !== "absolute" && style.position !== "fixed";
}

function firstInFlow(unit: Element): Element | null {
  for (let el = unit.firstElementChild; el; el = el.nextElementSibling) if (inFlow(el)) return el;
  return null;
}

function lastInFlow(unit: Element): Element | null {
  for (let el = unit.lastElementChild; el; el = el.previousElementSibling) if (inFlow(el)) return el;
  return null;
}

/** Two adjoining margins as one, the way block layout collapses them. */
function collapsed(a: number, b: number): number {
  return Math.max(a, b, 0) + Math.min(a, b, 0);
}

/** The unit box holding `node` while the engine skips it. */
export function skippedUnitOf(node: Node, unitClass: string): HTMLElement | null {
  // A note shown inside another has units of its own, inside the page's unit.
  let unit = (node instanceof Element ? node : node.parentElement)?.closest<HTMLElement>(`.${unitClass}`);
  for (; unit; unit = unit.parentElement?.closest<HTMLElement>(`.${unitClass}`)) if (isSkipped(unit)) return unit;
  return null;
}

/**
 * Lays out the skipped unit holding `node`, if any, so that what is inside
 * it can be measured (the engine measures no text in a skipped unit);
 * answers how to hand it back.
 */
export function layOutUnitOf(node: Node, unitClass: string): () => void {
  const unit = skippedUnitOf(node, unitClass);
  if (!unit) return () => undefined;
  unit.style.setProperty("content-visibility", "visible");
  // The mark is not put back: by then the unit may be near, and a unit
  // left unmarked only keeps its layers until it is next reported far.
  unit.classList.remove(FAR_CLASS);
  return () => unit.style.setProperty("content-visibility", "auto");
}

/** Marks a unit far from the view: see above. */
export const FAR_CLASS = "is-far";

/** How far from the view units are laid out before the reader reaches them: a pane's height. */
const NEAR_MARGIN = "100% 0px";

/** Content that takes its size late: the index of block kinds says which. */
const LATE_CONTENT = `.${LATE_SIZE_CLASS}`;

/**
 * Height per character of text before any unit has been laid out: body
 * text in the reading column, its paragraph gaps included.
 */
const FIRST_PX_PER_CHAR = 0.6;
/** The least a guess gives a unit: a line and its gap. */
const LEAST_GUESS = 32;
/** Text laid out before the guesses follow what the page shows instead of the first rate. */
const CALIBRATED_CHARS = 2000;

/** The nearest box around `el` that scrolls. */
export function scrollerOf(el: HTMLElement): HTMLElement {
  for (let at = el.parentElement; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === "auto" || overflowY === "scroll") return at;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/** Whether the engine skips laying out what is inside the unit box now. */
export function isSkipped(unit: Element): boolean {
  const inside = unit.firstElementChild;
  if (!inside || !(unit instanceof HTMLElement) || unit.style.getPropertyValue("content-visibility") !== "auto") return false;
  return typeof inside.checkVisibility === "function" && !inside.checkVisibility({ contentVisibilityAuto: true });
}

export class OffscreenUnits {
  private readonly edges = new WeakMap<Element, Edges>();
  /** Each unit's height as last seen, to know how far a change moves what follows it. */
  private readonly heights = new WeakMap<Element, number>();
  private readonly chars = new WeakMap<Element, number>();
  /** Units last reported beyond the near zone below the view. */
  private readonly below = new WeakSet<Element>();
  private readonly calibration = { height: 0, chars: 0 };
  private observer: ResizeObserver | null = null;
  private near: IntersectionObserver | null = null;
  private column: HTMLElement | null = null;
  private scroller: HTMLElement | null = null;

  constructor(private readonly unitClass: string) {}

  /**
   * Hands the `changed` units (new ones, or ones whose content was
   * replaced) to the engine to skip while off screen, with a guessed
   * height until it has laid them out.
   */
  update(changed: Iterable<HTMLElement>): void {
    const boxes = [...changed];
    const column = boxes.find((b) => b.parentElement)?.parentElement ?? this.column;
    if (!column) return;
    if (column !== this.column) {
      this.dispose();
      this.column = column;
      this.scroller = scrollerOf(column);
      this.observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver((entries) => this.resized(entries));
      this.near =
        typeof IntersectionObserver === "undefined"
          ? null
          : new IntersectionObserver((entries) => this.nearing(entries), { root: this.scroller, rootMargin: NEAR_MARGIN });
    }
    const placed = boxes.filter((unit) => unit.parentElement === column);
    for (const unit of placed) {
      // Laid out or skipped, near or far, a unit is a formatting context of
      // its own: its blocks stand in it the same way in every state.
      unit.style.display = "flow-root";
      this.edges.delete(unit);
      this.observer?.observe(unit);
      if (unit.querySelector(LATE_CONTENT)) {
        unit.style.removeProperty("content-visibility");
        unit.style.removeProperty("contain-intrinsic-height");
        unit.classList.remove(FAR_CLASS);
        this.heights.delete(unit);
        this.near?.unobserve(unit);
        continue;
      }
      const chars = unit.textContent?.length ?? 0;
      this.chars.set(unit, chars);
      // A box whose content was replaced keeps the height it had as its guess.
      if (!this.heights.has(unit)) {
        const guess = Math.max(LEAST_GUESS, Math.round(chars * this.pxPerChar()));
        unit.style.setProperty("contain-intrinsic-height", `auto ${guess}px`);
        this.heights.set(unit, guess);
      }
      // One near the view stays laid out: the observer reports only changes.
      if (unit.style.getPropertyValue("content-visibility") !== "visible") {
        unit.style.setProperty("content-visibility", "auto");
        // A new unit after one far below is far below too, and need not
        // make its layers for the one frame until the observer says so.
        const prior = unit.previousElementSibling;
        if (prior && this.below.has(prior)) {
          unit.classList.add(FAR_CLASS);
          this.below.add(unit);
        }
      }
      this.near?.observe(unit);
    }
  }

  dispose(): void {
    this.observer?.disconnect();
    this.observer = null;
    this.near?.disconnect();
    this.near = null;
    this.column = null;
    this.scroller = null;
  }

  private pxPerChar(): number {
    const { height, chars } = this.calibration;
    return chars >= CALIBRATED_CHARS ? height / chars : FIRST_PX_PER_CHAR;
  }

  /** Lays out the units near the view; a unit that leaves keeps the height it had. */
  private nearing(entries: IntersectionObserverEntry[]): void {
    for (const { target, isIntersecting, boundingClientRect, rootBounds } of entries) {
      const unit = target as HTMLElement;
      if (unit.style.getPropertyValue("content-visibility") === "") continue;
      if (isIntersecting) {
        unit.style.setProperty("content-visibility", "visible");
        unit.classList.remove(FAR_CLASS);
        this.below.delete(unit);
        continue;
      }
      const height = this.heights.get(unit);
      if (height !== undefined) unit.style.setProperty("contain-intrinsic-height", `auto ${height}px`);
      unit.style.setProperty("content-visibility", "auto");
      unit.classList.add(FAR_CLASS);
      if (rootBounds && boundingClientRect.top >= rootBounds.bottom) this.below.add(unit);
      else this.below.delete(unit);
    }
  }

  /**
   * Units took new heights: the engine laid them out, or laid them out
   * again at a new width. Every reading comes before any writing, so the
   * engine lays the page out once.
   */
  private resized(entries: ResizeObserverEntry[]): void {
    const column = this.column;
    const scroller = this.scroller;
    if (!column || !scroller) return;
    const viewTop = scroller.getBoundingClientRect().top;
    const units = entries
      .map((e) => e.target as HTMLElement)
      .filter((u) => u.parentElement === column)
      .map((unit) => ({ unit, box: unit.getBoundingClientRect() }))
      .sort((a, b) => a.box.top - b.box.top);
    // What the units above the view grew by, in document order: each
    // unit's top has already moved by what those before it grew.
    let grown = 0;
    let shift = 0;
    const measured: HTMLElement[] = [];
    for (const { unit, box } of units) {
      const before = this.heights.get(unit) ?? box.height;
      const change = box.height - before;
      this.heights.set(unit, box.height);
      if (box.top - grown + before <= viewTop) shift += change;
      grown += change;
      if (isSkipped(unit)) continue;
      measured.push(unit);
      const first = firstInFlow(unit);
      const last = lastInFlow(unit);
      this.edges.set(unit, {
        top: first ? first.getBoundingClientRect().top - box.top : 0,
        bottom: last ? box.bottom - last.getBoundingClientRect().bottom : 0,
      });
      const chars = this.chars.get(unit);
      if (chars !== undefined) {
        this.calibration.height += box.height;
        this.calibration.chars += chars;
        this.chars.delete(unit);
      }
    }
    shift += this.setMargins(measured, viewTop);
    if (shift) scroller.scrollTop += shift;
  }

  /**
   * Sets the top margins of the given units and of the units below them;
   * answers how far that moved what the reader sees from `viewTop` down.
   */
  private setMargins(measured: readonly HTMLElement[], viewTop: number): number {
    const changes: Array<{ unit: HTMLElement; give: number; above: boolean }> = [];
    const seen = new Set<Element>();
    for (const unit of measured.flatMap((u) => [u, u.nextElementSibling])) {
      if (!(unit instanceof HTMLElement) || seen.has(unit) || !unit.classList.contains(this.unitClass)) continue;
      seen.add(unit);
      const own = this.edges.get(unit);
      const prior = unit.previousElementSibling;
      const above = prior ? this.edges.get(prior) : undefined;
      if (!own || (prior && !above)) continue;
      const bottom = above?.bottom ?? 0;
      const give = prior ? collapsed(bottom, own.top) - bottom - own.top : 0;
      changes.push({ unit, give, above: unit.getBoundingClientRect().top <= viewTop });
    }
    let shift = 0;
    for (const { unit, give, above } of changes) {
      const was = parseFloat(unit.style.marginTop) || 0;
      if (give === was) continue;
      unit.style.marginTop = give ? `${give}px` : "";
      if (above) shift += give - was;
    }
    return shift;
  }
}
