// The exported file's text: a standalone page that fetches and runs nothing,
// with every style inline and pictures and fonts as data URLs.

export const EXPORT_CSP = "default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:";

/** The document's name without its markdown extension (any letter case). */
export function exportTitle(path: string): string {
  const last = path.slice(path.lastIndexOf("/") + 1);
  return (last === "" ? path : last).replace(/\.(md|markdown)$/i, "");
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

export interface ExportParts {
  theme: "light" | "dark";
  title: string;
  /** The collected style rules, one or more lines. */
  rules: string;
  wide: boolean;
  /** The cleaned document column as outer HTML. */
  column: string;
}

export function assembleExport({ theme, title, rules, wide, column }: ExportParts): string {
  return [
    "<!doctype html>",
    `<html data-theme="${theme}">`,
    "<head>",
    '<meta charset="utf-8">',
    `<meta http-equiv="Content-Security-Policy" content="${EXPORT_CSP}">`,
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${escapeHtml(title)}</title>`,
    "<style>",
    // A rule's text never closes the style element early.
    rules.replace(/<\/(style)/gi, "<\\/$1"),
    "/* The reader's own rules above lay out the column: centred, at text scale 1",
    "   in the default reading font; the page itself has no margin of its own. */",
    "body { margin: 0; }",
    wide ? ".pm-doc { max-width: none; }" : "",
    "</style>",
    "</head>",
    "<body>",
    column,
    "</body>",
    "</html>",
  ].join("\n");
}
