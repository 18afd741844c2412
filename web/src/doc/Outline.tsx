// The outline of the shown document: every heading below the reading pane,
// gathered again on each change of the pane's content, with the heading
// nearest the top of the pane marked as the reader's place.
import { memo, useEffect, useMemo, useRef, useState, type Ref } from "react";
import { placeOf, skippedUnitAround } from "../../renderer";
import { HeadingCache, type Heading } from "./outlineHeadings";
import { firstInRegion, type Span } from "./activeHeading";
import { WINDOWED_OUTLINE, useRowWindow } from "./outlineWindow";
import type { DocController } from "./controller";
import { docColumn } from "./column";

const ARRIVING_GATHER_MS = 300;
/** The part of the pane, from its top, where the reader is. */
const REGION = 0.3;

/**
 * Where a heading stands. One inside a part of the page that the engine
 * skips, well away from the region, is taken to stand where that part
 * does: measuring it would have the engine lay the part out.
 */
function spanOf(heading: Element, top: number, bottom: number): Span | null {
  // A far unit of a huge document holds its headings out of layout: its box stands for them.
  const place = placeOf(heading);
  if (place !== heading) return place.getBoundingClientRect();
  const unit = skippedUnitAround(heading);
  if (unit) {
    const box = unit.getBoundingClientRect();
    if (box.bottom <= top || box.top >= bottom) return box;
  }
  const box = heading.getBoundingClientRect();
  return box.width === 0 && box.height === 0 ? null : box;
}

const sameHeading = (a: Heading, b: Heading) => a.el === b.el && a.text === b.text && a.level === b.level;

/**
 * The new list, with the entries that did not change kept as they were, so
 * that only new or changed headings are drawn again; an unchanged list is
 * the old one.
 */
function keepUnchanged(prev: Heading[], next: Heading[]): Heading[] {
  const byElement = new Map(prev.map((h) => [h.el, h]));
  let changed = prev.length !== next.length;
  const kept = next.map((h, i) => {
    const old = byElement.get(h.el);
    const entry = old && sameHeading(old, h) ? old : h;
    if (entry !== prev[i]) changed = true;
    return entry;
  });
  return changed ? kept : prev;
}

/**
 * Entries are drawn in runs of this many. A long document's outline has
 * thousands of entries: when the reader's place moves, only the runs holding
 * the old and the new mark are drawn again. Drawing the whole list again
 * took some 25 ms of script each time on the 4,000 headings of a 2 MB
 * document, in the middle of scrolling.
 */
const RUN = 64;

type ItemProps = {
  activeRef: Ref<HTMLButtonElement>;
  view: DocController;
};

/** A run of entries; `active` is the marked heading when it is among them. */
const OutlineRun = memo(function OutlineRun({ headings, active, activeRef, view }: ItemProps & { headings: Heading[]; active: Element | null }) {
  return (
    <>
      {headings.map((h, i) => (
        <OutlineItem key={i} heading={h} active={h.el === active} activeRef={activeRef} view={view} />
      ))}
    </>
  );
});

/** One entry of the outline. */
const OutlineItem = memo(function OutlineItem({
  heading,
  active,
  activeRef,
  view,
}: {
  heading: Heading;
  active: boolean;
} & ItemProps) {
  return (
    <li>
      <button
        type="button"
        className={`pm-outline__item lvl-${heading.level}${active ? " is-active" : ""}`}
        title={heading.text}
        ref={active ? activeRef : undefined}
        onClick={() => view.navigateToHeading(heading.el)}
      >
        {heading.text}
      </button>
    </li>
  );
});

export function Outline({ view, pane, doc }: { view: DocController; pane: HTMLElement | null; doc: string | null }) {
  const [headings, setHeadings] = useState<Heading[]>([]);
  const [active, setActive] = useState<Element | null>(null);
  const activeItem = useRef<HTMLButtonElement | null>(null);
  const list = useRef<HTMLUListElement>(null);
  const windowed = headings.length > WINDOWED_OUTLINE;
  const rows = useRowWindow(list, headings.length, windowed);

  useEffect(() => {
    if (!pane) {
      setHeadings([]);
      return;
    }
    let cost = 0;
    const cache = new HeadingCache(pane);
    const gather = () => {
      const start = performance.now();
      const next = cache.collect();
      setHeadings((prev) => keepUnchanged(prev, next));
      cost = performance.now() - start;
    };
    gather();
    // While a document arrives piece by piece, gathering on every piece
    // would cost the whole outline each time: it is gathered a few times a
    // second then, and at once when the whole document is in.
    let timer: ReturnType<typeof setTimeout> | null = null;
    const changed = (records: MutationRecord[]) => {
      cache.changed(records);
      // The column is found at once; a selector that matches nothing while
      // the document is at rest would walk the whole page on every change.
      if (!docColumn(pane)?.hasAttribute("aria-busy")) {
        if (timer) clearTimeout(timer);
        timer = null;
        gather();
      } else if (!timer) {
        // A long outline costs more to gather: never more than a tenth of the time.
        timer = setTimeout(() => {
          timer = null;
          gather();
        }, Math.max(ARRIVING_GATHER_MS, 10 * cost));
      }
    };
    const observer = new MutationObserver(changed);
    observer.observe(pane, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ["aria-busy"] });
    return () => {
      observer.disconnect();
      if (timer) clearTimeout(timer);
    };
  }, [pane, doc]);

  // Only the upper 30 % of the pane counts as where the reader is: the
  // first heading that reaches into it is the active one, looked for again
  // on the frame after the pane scrolls, after the column changes size and
  // after the headings are gathered. With none there, the last active one
  // stays.
  useEffect(() => {
    if (!pane || headings.length === 0) return;
    let frame = 0;
    const track = () => {
      frame = 0;
      const box = pane.getBoundingClientRect();
      const top = box.top;
      const bottom = top + box.height * REGION;
      const at = firstInRegion(headings.length, (i) => spanOf(headings[i].el, top, bottom), top, bottom);
      if (at >= 0) setActive(headings[at].el);
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(track);
    };
    schedule();
    pane.addEventListener("scroll", schedule, { passive: true });
    const column = docColumn(pane);
    const resized = column && typeof ResizeObserver !== "undefined" ? new ResizeObserver(schedule) : null;
    if (column) resized?.observe(column);
    return () => {
      pane.removeEventListener("scroll", schedule);
      resized?.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [pane, headings]);

  // A long outline follows the reader: the active entry is kept in view in
  // the rail, which alone is moved (scrollIntoView would move every
  // scrolling ancestor).
  const activeIndex = useMemo(() => headings.findIndex((h) => h.el === active), [headings, active]);
  useEffect(() => {
    if (windowed) {
      if (activeIndex >= 0) rows.reveal(activeIndex);
      return;
    }
    const item = activeItem.current;
    const rail = item?.closest(".pm-rail");
    if (!item || !rail) return;
    const box = rail.getBoundingClientRect();
    const at = item.getBoundingClientRect();
    if (at.top < box.top) rail.scrollTop -= box.top - at.top;
    else if (at.bottom > box.bottom) rail.scrollTop += at.bottom - box.bottom;
  }, [active, headings, windowed, activeIndex]);

  const runs = useMemo(() => {
    const out: Heading[][] = [];
    if (!windowed) for (let i = 0; i < headings.length; i += RUN) out.push(headings.slice(i, i + RUN));
    return out;
  }, [headings, windowed]);
  const activeRun = Math.floor(activeIndex / RUN);

  if (headings.length === 0) return <p className="pm-outline__empty">No headings</p>;
  return (
    <nav className="pm-outline" aria-label="Document outline">
      {/* The outline has its own name; this one would reach a screen reader in capitals. */}
      <div className="pm-outline__title" aria-hidden="true">
        On this page
      </div>
      <ul className="pm-outline__list" ref={list}>
        {windowed ? (
          <>
            <li aria-hidden="true" style={{ height: rows.from * rows.row }} />
            {headings.slice(rows.from, rows.to).map((h, k) => (
              <OutlineItem key={rows.from + k} heading={h} active={h.el === active} activeRef={activeItem} view={view} />
            ))}
            <li aria-hidden="true" style={{ height: (headings.length - rows.to) * rows.row }} />
          </>
        ) : (
          runs.map((run, r) => <OutlineRun key={r} headings={run} active={r === activeRun ? active : null} activeRef={activeItem} view={view} />)
        )}
      </ul>
    </nav>
  );
}
