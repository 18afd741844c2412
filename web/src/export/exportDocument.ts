// Export as HTML: the document column as the window shows it, copied once it
// is complete, made standalone and handed to the host's save dialog.
import { STAND_IN_CLASS, redrawChartsAtScale1 } from "../../renderer";
import type { FileAccess } from "../files/fileAccess";
import type { DocController } from "../doc/controller";
import { errorMessage } from "../doc/links";
import { whenSettled } from "../doc/settled";
import { assembleExport, exportTitle } from "./format";
import { cleanColumn, collectStyleRules, fetchDataUrl, type ToDataUrl } from "./inline";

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
  const rules = await collectStyleRules(Array.from(page.styleSheets), {
    // The mathematics fonts are most of the weight; only mathematics needs them.
    embedFonts: copy.querySelector(".katex") !== null,
    baseUrl: page.baseURI,
    toDataUrl,
  });
  return assembleExport({ theme: options.theme, title: options.title, rules, wide: options.wide, column: copy.outerHTML });
}

/** Why a huge document, shown in parts, is not exported from the window. */
export const EXPORT_TOO_LARGE = "the document is too large to export from the window (it is shown in parts); print it to a PDF instead";

export interface ExportDeps {
  view: Pick<DocController, "doc" | "getState" | "whenRendered">;
  files: Pick<FileAccess, "exportHtml">;
  theme: "light" | "dark";
  wide: boolean;
  raiseNote(text: string): void;
}

export async function exportShownDocument({ view, files, theme, wide, raiseNote }: ExportDeps): Promise<void> {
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
  // A huge document's far units stand as their text alone: an export of
  // the page would lose their formulas, pictures and tables without a word.
  if (column.querySelector(`.${STAND_IN_CLASS}`)) {
    raiseNote(`Export failed: ${EXPORT_TOO_LARGE}`);
    return;
  }
  const title = exportTitle(doc);
  let path: string | null;
  try {
    const html = await buildExport(column, document, { title, theme, wide });
    path = await files.exportHtml(`${title}.html`, html, doc);
  } catch (e) {
    raiseNote(`Export failed: ${errorMessage(e)}`);
    return;
  }
  if (path !== null) raiseNote(`Exported to ${path}`);
}
