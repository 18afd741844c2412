// A huge document exported from its units, not from the reading pane, whose
// far parts stand as their text alone: a few units at a time are drawn in a
// box out of sight, as wide as the column, waited for (diagrams, charts,
// pictures), copied as standalone markup and let go. The pane stays as it
// is and the window answers between slices.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { ReaderContext, Unit, freshElement, type Entry, type ReaderContextValue } from "../../renderer";
import { whenSettled } from "../doc/settled";
import { loadEveryPicture } from "../print/pictures";
import { escapeHtml } from "./format";
import { cleanColumn, type ToDataUrl } from "./inline";

/** Units drawn at once: a slice then costs the window some tens of milliseconds. */
const SLICE_UNITS = 8;

export interface ApartSource {
  units: readonly Entry[];
  /** The front matter's title, shown above the document. */
  title: string | undefined;
  context: ReaderContextValue;
}

export interface ApartOptions {
  /** The column's width in the window, so diagrams and charts are drawn to it. */
  width: number;
  toDataUrl: ToDataUrl;
  /** After each slice: the share of the units done, 0 to 1. */
  progress(done: number): void;
  /** Asked between slices: a true answer ends the export early. */
  stopped(): boolean;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** The column's markup as one pass over the whole document would give it; null when stopped. */
export async function renderApart({ units, title, context }: ApartSource, { width, toDataUrl, progress, stopped }: ApartOptions): Promise<string | null> {
  const box = document.createElement("article");
  box.className = "pm-doc";
  // Laid out, so that diagrams can measure their text, but out of sight
  // and read at text scale 1, whatever the window's zoom.
  box.style.cssText = `position: fixed; left: -100000px; top: 0; width: ${width}px; visibility: hidden; --text-scale: 1`;
  document.body.append(box);
  const root = createRoot(box);
  const out: string[] = ['<article class="pm-doc">'];
  if (title) out.push(`<div class="pm-doc__frontmatter">${escapeHtml(title)}</div>`);
  try {
    for (let at = 0; at < units.length; at += SLICE_UNITS) {
      if (stopped()) return null;
      const slice = units.slice(at, at + SLICE_UNITS);
      flushSync(() =>
        root.render(
          <ReaderContext.Provider value={context}>
            {slice.map((e) => (
              <Unit key={e.reactKey} element={freshElement(e)} />
            ))}
          </ReaderContext.Provider>,
        ),
      );
      // Drawings mark themselves busy in effects of their own.
      await nextFrame();
      await whenSettled(box);
      await loadEveryPicture(box);
      const copy = await cleanColumn(box, toDataUrl);
      out.push(copy.innerHTML);
      progress(Math.min(1, (at + slice.length) / units.length));
    }
  } finally {
    root.unmount();
    box.remove();
  }
  out.push("</article>");
  return out.join("");
}
