// Showing the find bar's matches: HTML text through the engine's named
// highlights (the document's elements stay as they are), SVG text through a
// rectangle drawn behind its `text` element, and scrolling a match to the
// middle of the reading pane.
import type { Match } from "./findText";

export const HIGHLIGHT = "pm-search";
export const HIGHLIGHT_CURRENT = "pm-search-current";
export const SVG_MARK = "pm-search-svg-bg";
export const SVG_MARK_CURRENT = "pm-search-svg-bg--current";
export const SVG_TEXT_CURRENT = "pm-search-svg-current";
const SVG_FILL = "rgba(127, 119, 221, 0.30)";
const SVG_NS = "http://www.w3.org/2000/svg";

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

/** Draws every mark for `matches`, the one at `current` as the current one. */
export function markMatches(matches: readonly Match[], current: number, pane: HTMLElement): void {
  const reg = registry();
  if (reg) {
    const plain: AbstractRange[] = [];
    let now: AbstractRange | null = null;
    matches.forEach((m, i) => {
      if (m.svgText || m.node.parentElement?.namespaceURI === SVG_NS) return;
      plain.push(staticRange(m));
      if (i === current) now = staticRange(m);
    });
    if (plain.length) reg.highlights.set(HIGHLIGHT, new reg.Highlight(...plain));
    else reg.highlights.delete(HIGHLIGHT);
    if (now) {
      const h = new reg.Highlight(now);
      // Drawn over the plain mark of the same text.
      h.priority = 1;
      reg.highlights.set(HIGHLIGHT_CURRENT, h);
    } else reg.highlights.delete(HIGHLIGHT_CURRENT);
  }
  drawSvgMarks(matches, current, pane);
}

function drawSvgMarks(matches: readonly Match[], current: number, pane: HTMLElement): void {
  removeSvgMarks(pane);
  matches.forEach((m, i) => {
    const text = m.svgText;
    if (!text || !text.isConnected) return;
    const isCurrent = i === current;
    if (isCurrent) text.classList.add(SVG_TEXT_CURRENT);
    let box: DOMRect;
    try {
      box = text.getBBox();
    } catch {
      return;
    }
    if (!box || (!box.width && !box.height)) return;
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
  });
}

function removeSvgMarks(pane: ParentNode): void {
  for (const r of pane.querySelectorAll(`.${SVG_MARK}`)) r.remove();
  for (const t of pane.querySelectorAll(`.${SVG_TEXT_CURRENT}`)) t.classList.remove(SVG_TEXT_CURRENT);
}

/** Takes every mark away: highlights, rectangles and classes. */
export function clearMarks(pane: ParentNode | null): void {
  const reg = registry();
  reg?.highlights.delete(HIGHLIGHT);
  reg?.highlights.delete(HIGHLIGHT_CURRENT);
  if (pane) removeSvgMarks(pane);
}

/** Whether a DOM change is only the find bar's own rectangles coming or going. */
export function isOwnMark(node: Node): boolean {
  return node instanceof Element && node.classList.contains(SVG_MARK);
}

/** Brings the match's box to the vertical middle of the reading pane. */
export function scrollToMatch(m: Match, pane: HTMLElement, smooth: boolean): void {
  const range = m.node.isConnected ? liveRange(m) : null;
  // (Documents without layout, as in tests, measure no ranges.)
  let box: DOMRect | null = typeof range?.getBoundingClientRect === "function" ? range.getBoundingClientRect() : null;
  if ((!box || (!box.width && !box.height)) && m.svgText?.isConnected) box = m.svgText.getBoundingClientRect();
  if (!box || (!box.width && !box.height)) return;
  const paneBox = pane.getBoundingClientRect();
  const top = pane.scrollTop + box.top - paneBox.top - pane.clientHeight / 2 + box.height / 2;
  pane.scrollTo({ top, behavior: smooth ? "smooth" : "auto" });
}
