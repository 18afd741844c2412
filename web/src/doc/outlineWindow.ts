// A huge document's outline has tens of thousands of entries (60,000 for a
// 30 MB note): as buttons on the page they cost the engine layout and
// clipping work on every frame the window changes, for entries nobody sees.
// Past a count, the outline draws only the entries in and near the rail's
// view, between two spacers of the others' height (every entry is one line
// of the same height).
import { useLayoutEffect, useRef, useState, type RefObject } from "react";

/** Past this many headings only the entries in view are drawn. */
export const WINDOWED_OUTLINE = 10_000;
/** An entry's height until one is measured. */
const GUESS_ROW_PX = 24;
/** Entries drawn beyond the rail's view on each side. */
const SPARE_ROWS = 30;

export interface RowWindow {
  from: number;
  to: number;
  /** An entry's height. */
  row: number;
  /** Scrolls the rail, if need be, so that entry `index` is in its view, in its middle. */
  reveal(index: number): void;
}

const railOf = (list: HTMLElement) => list.closest<HTMLElement>(".pm-rail");

export function useRowWindow(list: RefObject<HTMLElement | null>, count: number, on: boolean): RowWindow {
  const [range, setRange] = useState<[number, number]>([0, SPARE_ROWS]);
  const row = useRef(GUESS_ROW_PX);
  // Where the list starts in the rail's scrolled content.
  const listTop = (el: HTMLElement, rail: HTMLElement) => el.getBoundingClientRect().top - rail.getBoundingClientRect().top + rail.scrollTop;

  useLayoutEffect(() => {
    const el = list.current;
    const rail = el && railOf(el);
    if (!on || !el || !rail) return;
    const look = () => {
      const entry = el.querySelector<HTMLElement>(":scope > li:not([aria-hidden])");
      if (entry?.offsetHeight) row.current = entry.offsetHeight;
      const top = rail.scrollTop - listTop(el, rail);
      const from = Math.max(0, Math.min(count, Math.floor(top / row.current) - SPARE_ROWS));
      const to = Math.max(from, Math.min(count, Math.ceil((top + rail.clientHeight) / row.current) + SPARE_ROWS));
      setRange((r) => (r[0] === from && r[1] === to ? r : [from, to]));
    };
    look();
    rail.addEventListener("scroll", look, { passive: true });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(look);
    resized?.observe(rail);
    return () => {
      rail.removeEventListener("scroll", look);
      resized?.disconnect();
    };
  }, [list, count, on]);

  return {
    from: on ? range[0] : 0,
    to: on ? Math.min(range[1], count) : count,
    row: row.current,
    reveal(index) {
      const el = list.current;
      const rail = el && railOf(el);
      if (!el || !rail) return;
      // An entry out of view is brought to the middle: the reader moved far, not by a step.
      const top = listTop(el, rail) + index * row.current;
      if (top < rail.scrollTop || top + row.current > rail.scrollTop + rail.clientHeight) rail.scrollTop = top - (rail.clientHeight - row.current) / 2;
    },
  };
}
