// Long lists put on the page only the rows the reader can see: a folder of
// 100,000 files laid out whole held the window for most of a minute. These
// helpers tell which part of a list its scrolling box shows, how tall its
// rows are in the engine's own layout, and where to scroll to bring one in.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

/** The part of a list in view, in pixels from the list's own top. */
export interface Viewport {
  top: number;
  height: number;
}

/** Rows put on the page beyond each edge of the view, so a wheel turn meets no blank. */
export const OVERSCAN_PX = 240;

/**
 * Without a layout (the component tests) a scrolling box measures nothing;
 * it is then taken as a window high, the list at its top.
 */
function measure(scroller: HTMLElement, list: HTMLElement): Viewport {
  if (!scroller.clientHeight) return { top: scroller.scrollTop, height: window.innerHeight };
  const offset = list.getBoundingClientRect().top - (scroller.getBoundingClientRect().top + scroller.clientTop) + scroller.scrollTop;
  return { top: scroller.scrollTop - offset, height: scroller.clientHeight };
}

/**
 * Keeps the view of `list` current through scrolling and resizing; the
 * list's parent element is the box that scrolls it. `scrollTo` sets the
 * box's scroll position and the view with it, so the rows it brings are on
 * the page in the same frame.
 */
export function useViewport(list: RefObject<HTMLElement | null>): [Viewport, (scrollTop: number) => void] {
  const [view, setView] = useState<Viewport>({ top: 0, height: window.innerHeight });
  const watched = useRef<{ list: HTMLElement; stop: () => void } | null>(null);
  const update = useCallback(() => {
    const inner = list.current;
    const box = inner?.parentElement;
    if (!inner || !box) return;
    const next = measure(box, inner);
    setView((prev) => (prev.top === next.top && prev.height === next.height ? prev : next));
  }, [list]);
  useLayoutEffect(() => {
    const inner = list.current;
    const box = inner?.parentElement;
    if (watched.current?.list === inner) return;
    watched.current?.stop();
    watched.current = null;
    if (!inner || !box) return;
    update();
    box.addEventListener("scroll", update, { passive: true });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(update);
    resized?.observe(box);
    watched.current = {
      list: inner,
      stop: () => {
        box.removeEventListener("scroll", update);
        resized?.disconnect();
      },
    };
  });
  useEffect(
    () => () => {
      watched.current?.stop();
      watched.current = null;
    },
    [],
  );
  const scrollTo = useCallback(
    (scrollTop: number) => {
      const box = list.current?.parentElement;
      if (!box) return;
      box.scrollTop = scrollTop;
      update();
    },
    [list, update],
  );
  return [view, scrollTo];
}

/**
 * The tallest of the rows that `selector` finds on the page, or `fallback`
 * while none is laid out (`measured` tells which); measured after every
 * render, so a change of the pane's font size or of a row's style is followed.
 */
export function useRowHeight(list: RefObject<HTMLElement | null>, selector: string, fallback: number): { height: number; measured: boolean } {
  const [height, setHeight] = useState<number | null>(null);
  useLayoutEffect(() => {
    const rows = list.current?.querySelectorAll<HTMLElement>(selector);
    if (!rows?.length) return;
    let tallest = 0;
    for (const row of rows) tallest = Math.max(tallest, row.getBoundingClientRect().height);
    if (tallest > 0 && (height === null || Math.abs(tallest - height) > 0.25)) setHeight(tallest);
  });
  return { height: height ?? fallback, measured: height !== null };
}

/** Where each of `count` rows starts, and (last) where the last one ends, from each row's height. */
export function rowOffsets(count: number, height: (i: number) => number): Float64Array {
  const at = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) at[i + 1] = at[i] + height(i);
  return at;
}

/** The first row that ends below `y`. */
function rowAt(offsets: Float64Array, y: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] > y) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** The rows [start, end) that meet the view, with the overscan. */
export function rowRange(view: Viewport, offsets: Float64Array): { start: number; end: number } {
  const count = offsets.length - 1;
  const start = rowAt(offsets, view.top - OVERSCAN_PX);
  const end = Math.min(count, rowAt(offsets, view.top + view.height + OVERSCAN_PX) + 1);
  return { start: Math.min(start, end), end };
}

/**
 * The scroll position that brings [top, top + height) of a list into the
 * view by the least movement, below `coveredTop` pixels that something
 * sticky hides; null when it is in view already.
 */
export function revealScroll(list: HTMLElement, top: number, height: number, coveredTop = 0): number | null {
  const scroller = list.parentElement;
  if (!scroller) return null;
  const view = measure(scroller, list);
  const listOffset = scroller.scrollTop - view.top;
  if (top < view.top + coveredTop) return listOffset + top - coveredTop;
  if (top + height > view.top + view.height) return listOffset + top + height - view.height;
  return null;
}
