// Showing the find bar's matches: HTML text through the engine's named
// highlights (the document's elements stay as they are), SVG text through a
// rectangle drawn behind its `text` element, and scrolling a match to the
// middle of the reading pane.
import type { Match } from "./findText";
import { STAND_IN_CLASS, layOutUnitAround, placeOf, skippedUnitAround } from "../../renderer";

export const HIGHLIGHT = "pm-search";
export const HIGHLIGHT_CURRENT = "pm-search-current";
export const SVG_MARK = "pm-search-svg-bg";
export const SVG_MARK_CURRENT = "pm-search-svg-bg--current";
export const SVG_TEXT_CURRENT = "pm-search-svg-current";
const SVG_FILL = "rgba(127, 119, 221, 0.30)";
const SVG_NS = "http://www.w3.org/2000/svg";

/**
 * Up to this many HTML matches are all marked at once. The engine's cost of
 * painting grows with every range a highlight holds, whether on screen or
 * not (a few thousand make each frame take a second), so beyond it only the
 * matches on and near the visible part of the pane are marked, and the marked
 * band follows the scrolling.
 */
export const MARK_ALL_LIMIT = 200;

interface HighlightLike {
  priority: number;
}
type HighlightCtor = new (...ranges: AbstractRange[]) => HighlightLike;
interface HighlightRegistry {
  set(name: string, h: HighlightLike): void;
  delete(name: string): void;
}

function registry(): { Highlight: HighlightCtor; highlights: HighlightRegistry } | null {
  const g = globalThis as { Highlight?: HighlightCtor; CSS?: { highlights?: HighlightRegistry } };
  return g.Highlight && g.CSS?.highlights ? { Highlight: g.Highlight, highlights: g.CSS.highlights } : null;
}

// Static ranges cost the engine nothing when the page changes; the marks are
// rebuilt from fresh matches whenever it does.
function staticRange(m: Match): AbstractRange {
  if (typeof StaticRange !== "undefined") {
    return new StaticRange({ startContainer: m.node, startOffset: m.start, endContainer: m.node, endOffset: m.end });
  }
  return liveRange(m);
}

export function liveRange(m: Match): Range {
  const r = m.node.ownerDocument.createRange();
  r.setStart(m.node, m.start);
  r.setEnd(m.node, m.end);
  return r;
}

const inSvg = (m: Match) => Boolean(m.svgText) || m.node.parentElement?.namespaceURI === SVG_NS;

function setHighlight(name: string, matches: readonly Match[], priority = 0) {
  const reg = registry();
  if (!reg) return;
  if (!matches.length) {
    reg.highlights.delete(name);
    return;
  }
  const h = new reg.Highlight(...matches.map(staticRange));
  h.priority = priority;
  reg.highlights.set(name, h);
}

/**
 * The marks of one find bar on one reading pane: every match, the current
 * one apart. A new list of matches replaces the marks; stepping only moves
 * the current mark.
 */
export class FindMarks {
  private matches: readonly Match[] = [];
  private html: readonly Match[] = [];
  // The indexes of the matches drawn in SVG, and what was drawn for them.
  private svg: number[] = [];
  private rects: Element[] = [];
  private currentText: Element | null = null;
  private current = 0;
  private band: [number, number] = [0, 0];
  private following = false;
  private resized: ResizeObserver | null = null;
  private frame = 0;

  constructor(private readonly pane: HTMLElement) {}

  /** Marks `matches`, the one at `current` as the current one. */
  show(matches: readonly Match[], current: number): void {
    if (matches === this.matches) {
      this.moveCurrent(current);
      return;
    }
    this.matches = matches;
    this.current = current;
    const html: Match[] = [];
    this.svg = [];
    // A far unit's matches have nothing on the page to mark.
    matches.forEach((m, i) => (inSvg(m) ? m.svgText && this.svg.push(i) : !inStandIn(m) && html.push(m)));
    this.html = html;
    this.band = [0, 0];
    this.follow(html.length > MARK_ALL_LIMIT);
    if (this.following) this.markBand();
    else setHighlight(HIGHLIGHT, html);
    this.markCurrent();
    this.drawSvg();
  }

  private moveCurrent(current: number) {
    if (current === this.current) return;
    const was = this.matches[this.current];
    this.current = current;
    this.markCurrent();
    if (was?.svgText || this.matches[current]?.svgText) this.drawSvg();
  }

  // What was drawn before is known and taken away as such: on a long page
  // looking for it would cost more than the drawing.
  private drawSvg() {
    for (const rect of this.rects) rect.remove();
    this.rects = [];
    this.currentText?.classList.remove(SVG_TEXT_CURRENT);
    this.currentText = null;
    for (const i of this.svg) {
      const m = this.matches[i];
      const isCurrent = i === this.current;
      if (isCurrent && m.svgText?.isConnected) {
        this.currentText = m.svgText;
        this.currentText.classList.add(SVG_TEXT_CURRENT);
      }
      const rect = drawSvgMark(m, isCurrent);
      if (rect) this.rects.push(rect);
    }
  }

  private markCurrent() {
    const m = this.matches[this.current];
    // Drawn over the plain mark of the same text.
    setHighlight(HIGHLIGHT_CURRENT, m && !inSvg(m) && !inStandIn(m) ? [m] : [], 1);
  }

  // Parts of a long page take their true heights as the reader comes near
  // them: the page moves under the band with no scrolling, so a change of
  // the content's size marks it again too.
  private follow(on: boolean) {
    if (on === this.following) return;
    this.following = on;
    if (on) {
      this.pane.addEventListener("scroll", this.onScroll, { passive: true });
      if (typeof ResizeObserver !== "undefined") {
        this.resized = new ResizeObserver(this.onScroll);
        for (const child of Array.from(this.pane.children)) this.resized.observe(child);
      }
    } else {
      this.pane.removeEventListener("scroll", this.onScroll);
      this.resized?.disconnect();
      this.resized = null;
      cancelAnimationFrame(this.frame);
      this.frame = 0;
    }
  }

  private onScroll = () => {
    if (!this.frame) {
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.markBand();
      });
    }
  };

  // The matches from half a pane above the visible part to half a pane
  // below it. Matches follow the page's order, so their tops rise with
  // their index, apart from small steps back (table cells side by side),
  // which the margin covers.
  private markBand() {
    const pane = this.pane;
    const margin = pane.clientHeight / 2;
    const origin = pane.getBoundingClientRect().top;
    const from = firstAtOrBelow(this.html, origin - margin);
    let to = from;
    const bottom = origin + pane.clientHeight + margin;
    while (to < this.html.length) {
      const top = topOf(this.html[to]);
      if (top !== null && top > bottom) break;
      to++;
    }
    if (from === this.band[0] && to === this.band[1]) return;
    this.band = [from, to];
    setHighlight(HIGHLIGHT, this.html.slice(from, to));
  }

  /** Takes every mark away: highlights, rectangles and classes. */
  clear(): void {
    this.follow(false);
    this.matches = [];
    this.html = [];
    this.svg = [];
    this.drawSvg();
    const reg = registry();
    reg?.highlights.delete(HIGHLIGHT);
    reg?.highlights.delete(HIGHLIGHT_CURRENT);
  }
}

// The match's top on screen; null for text that is not laid out (inside a
// closed disclosure, say). In a part of the page the engine skips, the
// part's own top: measuring the text would lay the part out.
function topOf(m: Match): number | null {
  if (!m.node.isConnected) return null;
  if (inStandIn(m)) return placeOf(m.node.parentElement!).getBoundingClientRect().top;
  const skipped = skippedUnitAround(m.node);
  if (skipped) return skipped.getBoundingClientRect().top;
  const range = liveRange(m);
  if (typeof range.getBoundingClientRect !== "function") return null;
  const box = range.getBoundingClientRect();
  return box.width || box.height ? box.top : null;
}

// The index of the first match whose top is at or below `y`, by halving;
// matches without a box are stepped over.
function firstAtOrBelow(matches: readonly Match[], y: number): number {
  let lo = 0;
  let hi = matches.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    let probe = mid;
    let top = topOf(matches[probe]);
    while (top === null && probe + 1 < hi) top = topOf(matches[++probe]);
    if (top === null) hi = mid;
    else if (top < y) lo = probe + 1;
    else hi = mid;
  }
  return lo;
}

// Draws the rectangle behind an SVG match's `text` element (none when the
// element cannot be measured) and answers it.
function drawSvgMark(m: Match, isCurrent: boolean): Element | null {
  const text = m.svgText;
  if (!text || !text.isConnected) return null;
  let box: DOMRect;
  try {
    box = text.getBBox();
  } catch {
    return null;
  }
  if (!box || (!box.width && !box.height)) return null;
  const rect = text.ownerDocument.createElementNS(SVG_NS, "rect");
  rect.setAttribute("x", String(box.x - 2));
  rect.setAttribute("y", String(box.y - 1));
  rect.setAttribute("width", String(box.width + 4));
  rect.setAttribute("height", String(box.height + 2));
  rect.setAttribute("rx", "2");
  rect.setAttribute("ry", "2");
  rect.setAttribute("pointer-events", "none");
  rect.setAttribute("class", isCurrent ? `${SVG_MARK} ${SVG_MARK_CURRENT}` : SVG_MARK);
  rect.setAttribute("fill", isCurrent ? "var(--accent)" : SVG_FILL);
  rect.style.fill = isCurrent ? "var(--accent)" : SVG_FILL;
  const transform = text.getAttribute("transform");
  if (transform) rect.setAttribute("transform", transform);
  text.parentNode?.insertBefore(rect, text);
  return rect;
}

/** Whether a DOM change is only the find bar's own rectangles coming or going. */
export function isOwnMark(node: Node): boolean {
  return node instanceof Element && node.classList.contains(SVG_MARK);
}

/** Brings the match's box to the vertical middle of the reading pane. */
export function scrollToMatch(m: Match, pane: HTMLElement, smooth: boolean): void {
  const range = m.node.isConnected && !inStandIn(m) ? liveRange(m) : null;
  // A match far off screen may sit in a part of the page the engine skips.
  const handBack = layOutUnitAround(m.node);
  // (Documents without layout, as in tests, measure no ranges.)
  let box: DOMRect | null = typeof range?.getBoundingClientRect === "function" ? range.getBoundingClientRect() : null;
  handBack();
  if ((!box || (!box.width && !box.height)) && m.svgText?.isConnected) box = m.svgText.getBoundingClientRect();
  // A far unit's text is not laid out: its box is where it is.
  if (m.node.isConnected && inStandIn(m)) box = placeOf(m.node.parentElement!).getBoundingClientRect();
  if (!box || (!box.width && !box.height)) return;
  const paneBox = pane.getBoundingClientRect();
  const top = pane.scrollTop + box.top - paneBox.top - pane.clientHeight / 2 + box.height / 2;
  // A match in a far unit's stand-in is reached at once: the unit itself
  // then comes in there, and the match is brought to the middle again.
  pane.scrollTo({ top, behavior: smooth && !inStandIn(m) ? "smooth" : "auto" });
}

/** Whether the match lies in a far unit of a huge document that stands as its text. */
export function inStandIn(m: Match): boolean {
  return Boolean(m.node.parentElement?.closest(`.${STAND_IN_CLASS}`));
}
