// Anchor lists tie a source line to a vertical position in one pane's
// scrolled content. Kept as two parallel typed arrays: a 40,000-line source
// gives 40,000 pairs, and each scroll step bisects them twice.
import { SOURCE_LINE_ATTR, skippedUnitAround } from "../../renderer";

export interface Anchors {
  readonly lines: Float64Array;
  readonly positions: Float64Array;
}

export const NO_ANCHORS: Anchors = { lines: new Float64Array(0), positions: new Float64Array(0) };

/**
 * Reads `others` at the place of `v` among `keys` (ascending), straight
 * between the two neighbouring anchors; clamped to the first and last.
 */
export function interpolate(keys: ArrayLike<number>, others: ArrayLike<number>, v: number): number {
  const n = keys.length;
  if (n === 0) return 0;
  if (v <= keys[0]) return others[0];
  if (v >= keys[n - 1]) return others[n - 1];
  let low = 0;
  let high = n - 1;
  while (low + 1 < high) {
    const mid = Math.floor((low + high) / 2);
    if (keys[mid] <= v) low = mid;
    else high = mid;
  }
  const span = keys[high] - keys[low];
  const fraction = span === 0 ? 0 : (v - keys[low]) / span;
  return others[low] + fraction * (others[high] - others[low]);
}

export const lineAt = (a: Anchors, position: number) => interpolate(a.positions, a.lines, position);
export const positionOf = (a: Anchors, line: number) => interpolate(a.lines, a.positions, line);

export const isEmpty = (a: Anchors) => a.lines.length === 0;

/**
 * Both panes' tops stand for each other: line 0 at offset 0 goes before the
 * first real anchor. Headings and front matter carry no marker, so without
 * it the top of the reading pane would put the source at its first
 * paragraph, and the source's first line would push the reading pane down.
 */
function withTop(lines: number[], positions: number[]): Anchors {
  if (lines.length === 0) return NO_ANCHORS;
  return { lines: Float64Array.from([0, ...lines]), positions: Float64Array.from([0, ...positions]) };
}

/** An element's top edge in its pane's scrolled content, given the pane's box top. */
function topIn(el: Element, paneTop: number, scrollTop: number): number {
  return el.getBoundingClientRect().top - paneTop + scrollTop;
}

/**
 * The reading pane's anchors: every marked element inside it, by position.
 * Markers that are not a line number above 0 are dropped. A unit the engine
 * skips gives one anchor, its first block's line at its top: measuring
 * inside it would lay out the whole page, and its blocks are read between
 * its top and the next unit's.
 */
export function measureReader(pane: HTMLElement): Anchors {
  const marked = pane.querySelectorAll(`[${SOURCE_LINE_ATTR}]`);
  // The skipped units are read before any block inside a laid-out one: a
  // block's position read between two skipped units' had the engine lay
  // out the next skipped unit again, each one (3 s on 2 MB once the pane
  // had narrowed for the split).
  const units: { line: number; el: Element }[] = [];
  const blocks: { line: number; el: Element }[] = [];
  // Marked blocks are the units' children: one look per unit box.
  let holder: Element | null = null;
  let skipped: Element | null = null;
  let taken = false;
  for (const el of marked) {
    const line = Number(el.getAttribute(SOURCE_LINE_ATTR));
    if (!Number.isFinite(line) || line <= 0) continue;
    if (el.parentElement !== holder) {
      holder = el.parentElement;
      skipped = skippedUnitAround(el);
      taken = false;
    }
    if (!skipped) blocks.push({ line, el });
    else if (!taken) {
      taken = true;
      units.push({ line, el: skipped });
    }
  }
  const paneTop = pane.getBoundingClientRect().top;
  const scrollTop = pane.scrollTop;
  const pairs = [...units, ...blocks].map(({ line, el }) => ({ line, position: topIn(el, paneTop, scrollTop) }));
  pairs.sort((a, b) => a.position - b.position);
  return withTop(
    pairs.map((p) => p.line),
    pairs.map((p) => p.position),
  );
}

/**
 * The source pane's anchors: one per line element, in line order as built.
 * A whole file's lines are read by their offsets, about three times quicker
 * than one box each; the lines share one offset parent, so one box gives the
 * distance from those offsets to the pane's scrolled content.
 */
export function measureSource(pane: HTMLElement, lineElements: ArrayLike<HTMLElement>): Anchors {
  const n = lineElements.length;
  if (n === 0) return NO_ANCHORS;
  // Line 0 at offset 0 first (see withTop), then one anchor per line.
  const lines = new Float64Array(n + 1);
  const positions = new Float64Array(n + 1);
  const first = lineElements[0];
  const shift = topIn(first, pane.getBoundingClientRect().top, pane.scrollTop) - first.offsetTop;
  for (let i = 0; i < n; i++) {
    const el = lineElements[i];
    lines[i + 1] = Number(el.getAttribute("data-line"));
    positions[i + 1] = el.offsetTop + shift;
  }
  return { lines, positions };
}
