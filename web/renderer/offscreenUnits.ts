// Every change to a long page costs the engine a frame's work over the whole
// page: on a 2 MB document, a few hundred milliseconds for one more
// paragraph. So a unit box, once laid out, is handed to the engine to skip
// while it is off screen (`content-visibility: auto`) with the height it
// had: the page keeps its length, and every place on it (a history offset,
// an anchor, the scroll bar) stays where it was.
//
// A unit with pictures, diagrams or charts is never skipped: they take their
// size late, and a skipped unit would keep the height it was given. Every
// unit is measured again when web fonts arrive, for the same reason.
//
// Skipping contains the unit's margins: those of its first and last blocks
// no longer collapse with the neighbouring units' as they did through a
// plain box. Each box's top margin gives back what collapsing took, so the
// gaps between blocks stay what they were.

interface Edges {
  /** The unit's content's own margins, as they stand inside a box of its own. */
  top: number;
  bottom: number;
}

const px = (value: string) => parseFloat(value) || 0;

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

/**
 * Lays out the skipped unit holding `node`, if any, so that what is inside
 * it can be measured (the engine measures no text in a skipped unit);
 * answers how to hand it back.
 */
export function layOutUnitOf(node: Node, unitClass: string): () => void {
  const unit = (node instanceof Element ? node : node.parentElement)?.closest<HTMLElement>(`.${unitClass}`);
  if (!unit || unit.style.getPropertyValue("content-visibility") !== "auto") return () => undefined;
  unit.style.setProperty("content-visibility", "visible");
  return () => unit.style.setProperty("content-visibility", "auto");
}

/** How long font loading must have rested before the page is measured again. */
const FONTS_REST_MS = 150;

/** Content that takes its size late. */
const LATE_CONTENT = ".pm-img-box, .pm-img, .pm-diagram, .pm-chart";

export class OffscreenUnits {
  private readonly edges = new WeakMap<Element, Edges>();
  /** What each unit's top margin was worked out against. */
  private readonly linkedTo = new WeakMap<Element, Element | null>();
  private stopFonts: (() => void) | null = null;
  private column: HTMLElement | null = null;

  constructor(private readonly unitClass: string) {}

  /**
   * Hands the `changed` units (new ones, or ones whose content was
   * replaced) to the engine to skip while off screen, and sets again the
   * margins of the units in their column whose neighbours changed.
   */
  update(changed: Iterable<HTMLElement>): void {
    const boxes = [...changed];
    const column = boxes.find((b) => b.parentElement)?.parentElement ?? this.column;
    if (!column) return;
    if (column !== this.column) {
      this.dispose();
      this.column = column;
      // Maths brings a dozen font files, each reported on its own: the page
      // is measured again once, after they have stopped coming.
      let timer: ReturnType<typeof setTimeout> | null = null;
      const all = () => this.measure(column, Array.from(column.children).filter((u): u is HTMLElement => u instanceof HTMLElement && this.edges.has(u)));
      const fontsIn = () => {
        if (timer) clearTimeout(timer);
        timer = setTimeout(all, FONTS_REST_MS);
      };
      document.fonts?.addEventListener("loadingdone", fontsIn);
      this.stopFonts = () => {
        if (timer) clearTimeout(timer);
        document.fonts?.removeEventListener("loadingdone", fontsIn);
      };
    }
    this.measure(column, boxes);
  }

  dispose(): void {
    this.stopFonts?.();
    this.stopFonts = null;
    this.column = null;
  }

  private measure(column: HTMLElement, units: readonly HTMLElement[]): void {
    const measuring = units.filter((unit) => unit.parentElement === column);
    // Laid out in full as boxes of their own, as they will be: one layout
    // for all of them, every reading before any writing.
    for (const unit of measuring) {
      unit.style.display = "flow-root";
      unit.style.setProperty("content-visibility", "visible");
    }
    const sizes = measuring.map((unit) => {
      const box = unit.getBoundingClientRect();
      const first = firstInFlow(unit);
      const last = lastInFlow(unit);
      return {
        height: box.height,
        top: first ? first.getBoundingClientRect().top - box.top : 0,
        bottom: last ? box.bottom - last.getBoundingClientRect().bottom : 0,
      };
    });
    measuring.forEach((unit, i) => {
      const { height, top, bottom } = sizes[i];
      this.edges.set(unit, { top, bottom });
      unit.style.display = "";
      if (unit.querySelector(LATE_CONTENT)) {
        unit.style.removeProperty("content-visibility");
        unit.style.removeProperty("contain-intrinsic-height");
      } else {
        unit.style.setProperty("contain-intrinsic-height", `auto ${height}px`);
        unit.style.setProperty("content-visibility", "auto");
      }
    });
    const remeasured = new Set<Element>(measuring);
    for (const unit of Array.from(column.children)) {
      const own = this.edges.get(unit);
      if (!own || !unit.classList.contains(this.unitClass) || !(unit instanceof HTMLElement)) continue;
      const before = unit.previousElementSibling;
      if (!remeasured.has(unit) && this.linkedTo.get(unit) === before && !(before && remeasured.has(before))) continue;
      this.linkedTo.set(unit, before);
      const above = before ? (this.edges.get(before)?.bottom ?? px(getComputedStyle(before).marginBottom)) : 0;
      const give = collapsed(above, own.top) - above - own.top;
      unit.style.marginTop = give ? `${give}px` : "";
    }
  }
}
