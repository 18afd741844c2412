// Where the reader is, for the outline: the first heading that reaches into
// the upper part of the reading pane. Headings run down the page in
// document order, so a binary search finds it with a dozen measurements,
// however long the document; watching each of a long document's thousands
// of headings for visibility cost the engine some 10 ms on every frame.

export interface Span {
  top: number;
  bottom: number;
}

/**
 * The index of the first item whose span reaches into [top, bottom), among
 * items whose spans run down in order; -1 for none. `spanOf` answers null
 * for an item that takes no room on the page (inside a closed details
 * element, say), which is passed over.
 */
export function firstInRegion(count: number, spanOf: (i: number) => Span | null, top: number, bottom: number): number {
  // The first shown item at or after i, and its span.
  const shownFrom = (i: number, end: number): [number, Span] | null => {
    for (let at = i; at < end; at++) {
      const span = spanOf(at);
      if (span) return [at, span];
    }
    return null;
  };
  // The first item not wholly above the region.
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const found = shownFrom(mid, hi);
    if (!found) hi = mid;
    else if (found[1].bottom > top) hi = found[0];
    else lo = found[0] + 1;
  }
  const found = shownFrom(lo, count);
  return found && found[1].top < bottom ? found[0] : -1;
}
