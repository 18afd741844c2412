// Export as HTML: the document column as the window shows it, copied once it
// is complete, made standalone and handed to the host's save dialog.
import { STAND_IN_CLASS, WINDOWED_CHARS, redrawChartsAtScale1 } from "../../renderer";
import type { FileAccess } from "../files/fileAccess";
import type { DocController } from "../doc/controller";
import { errorMessage } from "../../renderer/errorMessage";
import { docColumn } from "../doc/column";
import { whenSettled } from "../doc/settled";
import { assembleExport, exportTitle } from "./format";
import { cleanColumn, collectStyleRules, fetchDataUrl, type ToDataUrl } from "./inline";
import { renderApart } from "./renderApart";
import type { ShownSource } from "../doc/shown";
import type { RaiseNote } from "../app/useNotes";

export interface BuildOptions {
  title: string;
  theme: "light" | "dark";
  wide: boolean;
  toDataUrl?: ToDataUrl;
}

/** The whole exported file for a column of `page`; the live column is not touched. */
export async function buildExport(column: Element, page: Document, options: BuildOptions): Promise<string> {
  const toDataUrl = options.toDataUrl ?? fetchDataUrl;
  const copy = await cleanColumn(column, toDataUrl);
  // The file is read at text scale 1, whatever the window's zoom.
  await redrawChartsAtScale1(column, copy);
  return assemble(copy.outerHTML, copy.querySelector(".katex") !== null, page, options, toDataUrl);
}

async function assemble(column: string, maths: boolean, page: Document, options: BuildOptions, toDataUrl: ToDataUrl): Promise<string> {
  const rules = await collectStyleRules(Array.from(page.styleSheets), {
    // The mathematics fonts are most of the weight; only mathematics needs them.
    embedFonts: maths,
    baseUrl: page.baseURI,
    toDataUrl,
  });
  return assembleExport({ theme: options.theme, title: options.title, rules, wide: options.wide, column });
}

export interface ExportDeps {
  view: Pick<DocController, "doc" | "getState" | "whenRendered">;
  /** What the pane shows, for a huge document rendered apart for the export. */
  shown?: ShownSource;
  /** Units drawn at once apart from the pane, when not the usual. */
  slice?: number;
  /** Text from which a document is windowed, and so rendered apart, when not the pane's own. */
  windowedFrom?: number;
  files: Pick<FileAccess, "exportHtml">;
  theme: "light" | "dark";
  wide: boolean;
  raiseNote: RaiseNote;
}

export async function exportShownDocument({ view, shown, slice, windowedFrom = WINDOWED_CHARS, files, theme, wide, raiseNote }: ExportDeps): Promise<void> {
  const doc = view.doc;
  if (!doc) return;
  // A huge document is windowed: its far units stand in the pane as their
  // text alone. It is rendered again apart from the pane, a few units at a
  // time, with its progress in the status bar, without waiting for the
  // pane's own load.
  const apartFor = (windowed: boolean) => {
    const s = shown?.current() ?? null;
    return s && s.doc === doc && (windowed || s.text.length >= windowedFrom) ? s : null;
  };
  // Asked for while the text is still on its way: whichever comes first,
  // the text (a huge one needs nothing of the pane) or the pane's whole
  // document.
  const pending = shown && shown.current()?.doc !== doc;
  if (pending) await Promise.race([view.whenRendered(), shown.changed()]);
  let apart = apartFor(false);
  let column: Element | null = null;
  if (!apart) {
    // A document still on its way or still drawing is exported once complete;
    // if the reader has moved to another meanwhile, the request lapses.
    await view.whenRendered();
    const pane = view.getState().pane;
    if (view.doc !== doc || !pane) return;
    await whenSettled(pane);
    column = docColumn(pane);
    if (view.doc !== doc || !column) return;
    if (column.querySelector(`.${STAND_IN_CLASS}`)) apart = apartFor(true);
  }
  const title = exportTitle(doc);
  let stop = false;
  let shownPercent = -1;
  const progress = (done: number) => {
    const percent = Math.floor(done * 100);
    if (percent === shownPercent) return;
    shownPercent = percent;
    raiseNote(`Exporting… ${percent} %`, { label: "Stop", run: () => (stop = true) }, true);
  };
  let path: string | null;
  try {
    let html: string;
    if (apart) {
      progress(0);
      const width = docColumn(view.getState().pane)?.clientWidth ?? 0;
      const markup = await renderApart(apart, { width, toDataUrl: fetchDataUrl, progress, stopped: () => stop || view.doc !== doc, slice });
      if (markup === null) {
        raiseNote(stop ? "Export stopped" : "Export stopped: another document was opened");
        return;
      }
      html = await assemble(markup, markup.includes('class="katex'), document, { title, theme, wide }, fetchDataUrl);
    } else if (column) {
      html = await buildExport(column, document, { title, theme, wide });
    } else return;
    path = await files.exportHtml(`${title}.html`, html, doc);
  } catch (e) {
    raiseNote(`Export failed: ${errorMessage(e)}`);
    return;
  }
  if (path !== null) raiseNote(`Exported to ${path}`);
  else if (apart) raiseNote("Export cancelled");
}
