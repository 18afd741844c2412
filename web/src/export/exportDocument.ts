// Export as HTML: the document column as the window shows it, copied once it
// is complete, made standalone and handed to the host's save dialog.
import { STAND_IN_CLASS, redrawChartsAtScale1 } from "../../renderer";
import type { FileAccess } from "../files/fileAccess";
import type { DocController } from "../doc/controller";
import { errorMessage } from "../doc/links";
import { whenSettled } from "../doc/settled";
import { assembleExport, exportTitle } from "./format";
import { cleanColumn, collectStyleRules, fetchDataUrl, type ToDataUrl } from "./inline";
import { renderApart } from "./renderApart";
import type { ShownDocument } from "../doc/shown";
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
  /** What the pane shows of a huge document, rendered apart for the export. */
  shown?: ShownDocument | null;
  files: Pick<FileAccess, "exportHtml">;
  theme: "light" | "dark";
  wide: boolean;
  raiseNote: RaiseNote;
}

export async function exportShownDocument({ view, shown, files, theme, wide, raiseNote }: ExportDeps): Promise<void> {
  const doc = view.doc;
  if (!doc) return;
  // A document still on its way or still drawing is exported once complete;
  // if the reader has moved to another meanwhile, the request lapses.
  await view.whenRendered();
  const pane = view.getState().pane;
  if (view.doc !== doc || !pane) return;
  await whenSettled(pane);
  const column = pane.querySelector(".pm-doc");
  if (view.doc !== doc || !column) return;
  const title = exportTitle(doc);
  // A huge document's far units stand as their text alone: it is rendered
  // again apart from the pane, a few units at a time, with its progress
  // in the status bar.
  const apart = column.querySelector(`.${STAND_IN_CLASS}`) !== null && shown?.doc === doc ? shown : null;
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
    let html: string | null;
    if (apart) {
      progress(0);
      const options = { title, theme, wide };
      const markup = await renderApart(apart, { width: column.clientWidth, toDataUrl: fetchDataUrl, progress, stopped: () => stop || view.doc !== doc });
      if (markup === null) {
        raiseNote(stop ? "Export stopped" : "Export failed: the document was closed while it was exported");
        return;
      }
      html = await assemble(markup, markup.includes('class="katex'), document, options, fetchDataUrl);
    } else {
      html = await buildExport(column, document, { title, theme, wide });
    }
    path = await files.exportHtml(`${title}.html`, html, doc);
  } catch (e) {
    raiseNote(`Export failed: ${errorMessage(e)}`);
    return;
  }
  if (path !== null) raiseNote(`Exported to ${path}`);
  else if (apart) raiseNote("Export cancelled");
}
