// How the body row shares its width, which the interface scale can make
// small: the reading column keeps READING_MIN pixels where it can. The
// outline rail gives way first (the toolbar still shows it, over the
// document), then the navigation pane narrows towards its minimum. The
// stored pane width is left alone, so the pane grows back with the window.
import { useLayoutEffect, useState, type RefObject } from "react";
import { NAV_MIN } from "../nav/Splitter";

export const READING_MIN = 460;
export const RAIL_WIDTH = 248;

export interface Room {
  /** The navigation pane's width as laid out, or null while it is hidden. */
  navWidth: number | null;
  /** Whether the rail fits beside the reading column. */
  railFits: boolean;
}

export function shareRoom(body: number, navWidth: number | null): Room {
  const nav = navWidth ?? 0;
  if (body - nav - RAIL_WIDTH >= READING_MIN) return { navWidth, railFits: true };
  if (navWidth === null) return { navWidth, railFits: false };
  return { navWidth: Math.max(NAV_MIN, Math.min(navWidth, body - READING_MIN)), railFits: false };
}

/** The element's width in page pixels, following resizes and zoom; unbounded until measured. */
export function useWidth(ref: RefObject<HTMLElement>): number {
  const [width, setWidth] = useState(Number.POSITIVE_INFINITY);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const measure = () => setWidth(el.getBoundingClientRect().width);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}
