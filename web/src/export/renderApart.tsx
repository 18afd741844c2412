// A huge document exported from its text, not from the reading pane, whose
// far parts stand as their text alone: the worker renders it again, and a
// few units at a time are drawn in a box out of sight, as wide as the
// column, waited for (diagrams, charts, pictures), copied as standalone
// markup and let go. The pane stays as it is, its own load goes on, and the
// window answers between slices.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { ReaderContext, Unit, splitFrontMatter, unitsApart } from "../../renderer";
import { afterNextPaint } from "../../renderer/scheduling";
import type { ShownDocument } from "../doc/shown";
import { isSettled, whenSettled } from "../doc/settled";
import { loadEveryPicture } from "../print/pictures";
import { escapeHtml } from "./format";
import { cleanColumn, type ToDataUrl } from "./inline";

/** Units drawn at once: a slice then costs the window some tens of milliseconds. */
const SLICE_UNITS = 8;
/** How long slices follow one another before the window has a turn. */
const TURN_MS = 40;

export interface ApartOptions {
  /** The column's width in the window, so diagrams and charts are drawn to it. */
  width: number;
  toDataUrl: ToDataUrl;
  /** After each slice: the share of the document done, 0 to 1. */
  progress(done: number): void;
  /** Asked between slices: a true answer ends the export early. */
  stopped(): boolean;
  /** Units drawn at once, when not the usual. */
  slice?: number;
}

const nextFrame = () => new Promise<void>((resolve) => afterNextPaint(resolve));

/** The column's markup as one pass over the whole document gives it; null when stopped. */
export async function renderApart({ text, context }: Pick<ShownDocument, "text" | "context">, { width, toDataUrl, progress, stopped, slice = SLICE_UNITS }: ApartOptions): Promise<string | null> {
  const { meta, body, lineOffset } = splitFrontMatter(text);
  const box = document.createElement("article");
  box.className = "pm-doc";
  // Laid out, so that diagrams can measure their text, but out of sight
  // and read at text scale 1, whatever the window's zoom.
  box.style.cssText = `position: fixed; left: -100000px; top: 0; width: ${width}px; visibility: hidden; --text-scale: 1`;
  document.body.append(box);
  const root = createRoot(box);
  const head = meta.title ? `<div class="pm-doc__frontmatter">${escapeHtml(meta.title)}</div>` : "";
  let out: string[] = [head];
  const turns = unitsApart(body, lineOffset, context, slice);
  let since = performance.now();
  try {
    for await (const { entries, afresh, done } of turns) {
      if (stopped()) return null;
      if (afresh) out = [head];
      flushSync(() =>
        root.render(
          <ReaderContext.Provider value={context}>
            {entries.map((e) => (
              <Unit key={e.reactKey} element={e.element} />
            ))}
          </ReaderContext.Provider>,
        ),
      );
      // Drawings mark themselves busy in effects of their own, which the
      // synchronous commit has run: most slices have nothing to wait for.
      if (!isSettled(box)) {
        await nextFrame();
        await whenSettled(box);
      }
      if (box.querySelector("img")) await loadEveryPicture(box);
      out.push((await cleanColumn(box, toDataUrl)).innerHTML);
      progress(done);
      // Slices follow one another for a while, then the window has a turn:
      // while the pane still loads a huge document, turns come seldom.
      if (performance.now() - since > TURN_MS) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        since = performance.now();
      }
    }
    progress(1);
  } finally {
    await turns.return(undefined);
    root.unmount();
    box.remove();
  }
  return `<article class="pm-doc">${out.join("")}</article>`;
}
