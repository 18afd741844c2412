// Where the reading pane stands: the place a document arriving should show
// (an offset, a marked block or an anchor), held while its content comes
// in; anchors and headings scrolled to; and the block kept in place across
// a text-zoom step. One keeper holds one place at a time, and the reader's
// own scrolling always ends it.
import { SOURCE_LINE_ATTR, STAND_IN_CLASS, UNIT_CLASS } from "../../renderer";
import type { Place, PlaceMark } from "./history";
import { ScrollKeeper } from "./keeper";
import { docColumn } from "./column";
import { ANCHOR_GAP, ANCHOR_KEEP_MS, contentTop, findAnchor } from "./anchors";

export const ZOOM_KEEP_MS = 500;
/** Longest a place is held while a document arrives; arriving ends it sooner. */
const ARRIVAL_KEEP_MS = 120_000;

interface Arrival {
  offset: number;
  mark: PlaceMark | null;
  anchor: string | null;
  holding?: boolean;
}

export class ScrollPlacement {
  private readonly keeper = new ScrollKeeper();
  private zoomMark: { el: Element; top: number } | null = null;
  /** The place the content now arriving should show. */
  private arrival: Arrival | null = null;

  constructor(private readonly pane: () => HTMLElement | null) {}

  private get column(): HTMLElement | null {
    return docColumn(this.pane());
  }

  /** Ends whatever place is held. */
  cancel(): void {
    this.keeper.cancel();
  }

  // The reader's own scroll always wins over a place still arriving, also
  // before any keeper holds it (between a load's first content and its
  // first screen) and after (when the load completes).
  readerTakesOver = () => {
    if (!this.arrival) return;
    this.arrival = null;
    this.keeper.cancel();
  };

  /** Where the reader is now, for the history. */
  placeNow(): Place {
    const pane = this.pane();
    const column = this.column;
    const block = pane && column ? blockAtTop(pane, column, true) : null;
    const line = Number(block?.getAttribute(SOURCE_LINE_ATTR) ?? NaN);
    const mark = pane && block && Number.isInteger(line) ? { line, into: pane.getBoundingClientRect().top - block.getBoundingClientRect().top } : null;
    return { offset: this.pane()?.scrollTop ?? 0, mark };
  }

  /** A step to `place` within the shown document; `smooth` for Back and Forward. */
  goTo(place: Place, smooth: boolean): void {
    this.keeper.cancel();
    // A place taken within the shown document outranks the one it was arriving at.
    this.arrival = null;
    const pane = this.pane();
    if (!pane) return;
    // In a huge document the marked block may be a far unit's stand-in, its
    // text alone, until the unit itself comes in at the place, a little
    // higher or lower: the step is then taken at once and the block found
    // again wherever the unit puts it (a smooth scroll would aim at where
    // it stood when the scroll began).
    const windowed = this.column?.querySelector(`:scope > .${STAND_IN_CLASS}`) != null;
    pane.scrollTo({ top: this.topFor(pane, place.mark) ?? place.offset, behavior: smooth && !windowed ? "smooth" : "auto" });
    if ((!smooth || windowed) && place.mark) {
      const mark = place.mark;
      this.keeper.start(pane, this.column, () => {
        const top = this.topFor(pane, mark);
        if (top !== null) pane.scrollTop = top;
      }, ANCHOR_KEEP_MS);
    }
  }

  /**
   * A load's answer is in and its content starts to arrive: the place it
   * should show (the start when none) and the anchor to go to, if any.
   */
  arriving(place: Place | null, anchor: string | null): void {
    this.arrival = { offset: place?.offset ?? 0, mark: place?.mark ?? null, anchor };
  }

  /**
   * Part of the content is on the page: the place is taken as soon as it
   * is in, and held while the rest arrives, until the reader scrolls.
   */
  arrivedInPart(): void {
    const pane = this.pane();
    const arrival = this.arrival;
    if (!pane || !arrival || arrival.holding) return;
    arrival.holding = true;
    this.arrive();
    this.keeper.start(pane, this.column, this.arrive, ARRIVAL_KEEP_MS, () => (this.arrival = null));
  }

  /** The whole document is on the page. */
  arrived(): void {
    const pane = this.pane();
    const arrival = this.arrival;
    this.arrival = null;
    if (!pane || !arrival) return;
    if (!arrival.holding) this.keeper.cancel();
    // Pictures, diagrams and maths still come in after the text: the
    // place is held a little longer.
    const place = this.placeFor(pane, arrival);
    place();
    if (arrival.anchor || arrival.mark || arrival.offset > 0) this.keeper.start(pane, this.column, place, ANCHOR_KEEP_MS);
    else this.keeper.cancel();
  }

  private arrive = () => {
    const pane = this.pane();
    if (pane && this.arrival) this.placeFor(pane, this.arrival)();
  };

  // The anchor's element when it is on the page (an anchor that never
  // arrives leaves the offset); otherwise the marked block, once it is in;
  // otherwise the offset, as far as the page reaches yet.
  private placeFor(pane: HTMLElement, arrival: Arrival): () => void {
    return () => {
      const target = arrival.anchor ? findAnchor(pane, arrival.anchor) : null;
      if (target) pane.scrollTop = Math.max(0, contentTop(pane, target) - ANCHOR_GAP);
      else pane.scrollTop = this.topFor(pane, arrival.mark) ?? arrival.offset;
    };
  }

  /** The scroll offset that puts the marked block where it stood, if it is on the page. */
  private topFor(pane: HTMLElement, mark: PlaceMark | null): number | null {
    const column = this.column;
    if (!mark || !column) return null;
    const block = column.querySelector(`:scope > [${SOURCE_LINE_ATTR}="${mark.line}"], :scope > .${UNIT_CLASS} > [${SOURCE_LINE_ATTR}="${mark.line}"]`);
    // A far unit's stand-in does not lay its blocks out where the unit
    // does: the offset stands for the place until the unit itself is in
    // (the stand-in keeps the unit's height).
    if (!block || block.closest(`.${STAND_IN_CLASS}`)) return null;
    return Math.max(0, contentTop(pane, block) + mark.into);
  }

  /** Scrolls to the anchor of the shown document; whether it was found on the page. */
  toAnchor(anchor: string): boolean {
    const pane = this.pane();
    if (!anchor || !pane) return false;
    const find = () => findAnchor(pane, anchor);
    if (!find()) return false;
    const place = () => {
      const target = find();
      if (target) pane.scrollTop = Math.max(0, contentTop(pane, target) - ANCHOR_GAP);
    };
    place();
    this.arrival = null;
    this.keeper.start(pane, this.column, place, ANCHOR_KEEP_MS);
    return true;
  }

  /**
   * Scrolls to an outline heading: `enter` takes the place it scrolls to
   * first (a history entry), `hold` each place it is held at after.
   */
  toHeading(heading: Element, enter: (top: number) => void, hold: (top: number) => void): void {
    const pane = this.pane();
    if (!pane) return;
    this.zoomMark = null;
    this.arrival = null;
    // A huge document's far heading is its unit's stand-in, which the unit
    // itself replaces once the jump brings it near: the heading is then
    // found again by its id.
    let at = heading;
    const current = () => (at.isConnected || !at.id ? at : (at = findAnchor(pane, at.id) ?? at));
    const target = () => clamp(contentTop(pane, current()) - ANCHOR_GAP, 0, pane.scrollHeight - pane.clientHeight);
    enter(target());
    this.keeper.start(pane, this.column, () => {
      if (!current().isConnected) return;
      const top = target();
      pane.scrollTop = top;
      hold(top);
    }, ANCHOR_KEEP_MS);
  }

  /** Remembers the block at the pane's top edge before a text-zoom step (none while no document is shown). */
  recordZoom(docShown: boolean): void {
    const pane = this.pane();
    const column = this.column;
    this.zoomMark = null;
    if (!pane || !column || !docShown) return;
    const el = blockAtTop(pane, column);
    if (el) this.zoomMark = { el, top: el.getBoundingClientRect().top - pane.getBoundingClientRect().top };
  }

  /** Puts the remembered block back where it was once the new scale applies. */
  restoreZoom(): void {
    const mark = this.zoomMark;
    this.zoomMark = null;
    const pane = this.pane();
    if (!mark || !pane || !mark.el.isConnected) return;
    this.keeper.cancel();
    this.arrival = null;
    const hold = () => {
      if (!mark.el.isConnected) return;
      pane.scrollTop += mark.el.getBoundingClientRect().top - pane.getBoundingClientRect().top - mark.top;
    };
    hold();
    this.keeper.start(pane, this.column, hold, ZOOM_KEEP_MS);
  }
}

function clamp(n: number, lo: number, hi: number) {
  return Math.max(lo, Math.min(n, Math.max(lo, hi)));
}

/**
 * The first block whose bottom is below the pane's top edge; with `lined`,
 * the first that carries its source line. A display formula carries none:
 * standing at the top edge, it would leave a history place without a mark,
 * and a raw offset lands elsewhere on a page whose far parts have guessed
 * heights.
 */
function blockAtTop(pane: HTMLElement, column: Element, lined = false): Element | null {
  const paneTop = pane.getBoundingClientRect().top;
  const below = (el: Element) => el.getBoundingClientRect().bottom > paneTop;
  const fits = (el: Element) => (!lined || el.hasAttribute(SOURCE_LINE_ATTR)) && below(el);
  for (const outer of column.children) {
    if (!below(outer)) continue;
    // The renderer's unit boxes are a few screens tall: the block itself is the mark.
    const block = outer.classList.contains(UNIT_CLASS) ? ([...outer.children].find(fits) ?? (lined ? null : outer)) : fits(outer) ? outer : null;
    if (block) return block;
  }
  return null;
}
