// What the finished PDF needs of the printed document, read from the print
// page's column: every heading and link target, every link, in the order
// they print, each with a little of the text printed before it, by which the
// host finds where it landed on the pages. Text the page does not print
// (buttons, the MathML copy of mathematics) is left out, as paper leaves it.
import type { PdfJob, PdfPiece } from "../host/protocol";
import type { Prefs } from "../prefs/prefs";
import { printPaper } from "../prefs/prefs";

const BEFORE = 24;
const TEXT_MAX = 200;
// The shown copy of a drawing that has a paper copy beside it prints as the paper copy.
// A heading for screen readers only (the footnotes' label) prints nothing and is no bookmark.
const NOT_PRINTED =
  "button, .katex-mathml, script, style, template, .pm-visually-hidden, .pm-drawing > :not(.pm-drawing__paper)";
const WEB = /^(https?:|mailto:)/i;

const squeeze = (text: string) => text.replace(/[\s\u00ad\u200b]+/g, "");
const collapse = (text: string) => text.replace(/\s+/g, " ").trim();

function fragment(href: string): string | null {
  if (!href.startsWith("#") || href.length < 2) return null;
  try {
    return decodeURIComponent(href.slice(1));
  } catch {
    return href.slice(1);
  }
}

export function findPieces(column: Element): PdfPiece[] {
  const wanted = new Set<string>();
  for (const a of column.querySelectorAll("a[href^='#']")) {
    const id = fragment(a.getAttribute("href") ?? "");
    if (id) wanted.add(id);
  }
  const pieces: PdfPiece[] = [];
  // The last characters printed so far, and the pieces still taking in
  // their text: a long document is walked once, never sliced whole.
  let recent = "";
  const taking = new Set<PdfPiece>();
  const walk = (node: Node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = squeeze(node.nodeValue ?? "");
      if (!text) return;
      recent = (recent + text.slice(-BEFORE)).slice(-BEFORE);
      for (const piece of taking) {
        piece.text += text.slice(0, TEXT_MAX - piece.text.length);
        if (piece.text.length >= TEXT_MAX) taking.delete(piece);
      }
      return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return;
    const el = node as Element;
    if (el.matches(NOT_PRINTED)) return;
    const open: PdfPiece[] = [];
    const heading = /^H([1-6])$/.exec(el.tagName);
    const id = el.id;
    if (id && (heading || wanted.has(id))) {
      const piece: PdfPiece = { before: recent, text: "", id };
      if (heading) piece.level = Number(heading[1]);
      open.push(piece);
    }
    if (el.tagName === "A") {
      const href = el.getAttribute("href") ?? "";
      const target = fragment(href);
      if (target !== null || WEB.test(href)) open.push({ before: recent, text: "", href: target !== null ? `#${target}` : href });
    }
    for (const piece of open) {
      pieces.push(piece);
      taking.add(piece);
    }
    for (const child of el.childNodes) walk(child);
    for (const piece of open) {
      taking.delete(piece);
      if (piece.level) piece.title = collapse(textOf(el));
    }
  };
  walk(column);
  return pieces.filter((p) => p.text !== "");
}

// The element's printed text with its spaces, for a bookmark's name.
function textOf(el: Element): string {
  let out = "";
  const visit = (node: Node) => {
    if (node.nodeType === Node.TEXT_NODE) out += node.nodeValue ?? "";
    else if (node.nodeType === Node.ELEMENT_NODE && !(node as Element).matches(NOT_PRINTED))
      for (const child of node.childNodes) visit(child);
  };
  visit(el);
  return out;
}

// The date in the reader's language, else in the engine's own, else as ISO writes it.
function longDate(now: Date, locale: string): string {
  for (const tag of [locale || undefined, undefined]) {
    try {
      return now.toLocaleDateString(tag, { year: "numeric", month: "long", day: "numeric" });
    } catch {
      // A language tag the engine does not know: the next way.
    }
  }
  return now.toISOString().slice(0, 10);
}

/** The height of the page's text area, as CSS reads it, for the paper and margins chosen. */
export function printPageHeight(prefs: Prefs, locale: string): string {
  const paper = printPaper(prefs, locale) === "letter" ? 279.4 : 297;
  const margins = prefs.printMargins === "narrow" ? 12 : 20;
  return `${paper - 2 * margins}mm`;
}

export interface JobSource {
  column: Element;
  meta: Record<string, string>;
  rel: string;
  prefs: Prefs;
  locale: string;
  now: Date;
}

/** The running head's title: the front matter's, else the first heading's, else the file name. */
export function documentTitle(column: Element, meta: Record<string, string>, rel: string): string {
  const own = collapse(meta.title ?? "");
  if (own) return own;
  const first = column.querySelector("h1, h2, h3, h4, h5, h6");
  const heading = first ? collapse(textOf(first)) : "";
  return heading || rel.slice(rel.lastIndexOf("/") + 1);
}

export function buildPdfJob({ column, meta, rel, prefs, locale, now }: JobSource): PdfJob {
  const headTitle = documentTitle(column, meta, rel);
  const headDate = longDate(now, locale);
  return {
    paper: printPaper(prefs, locale),
    margins: prefs.printMargins === "narrow" ? "narrow" : "normal",
    pageNumbers: prefs.printPageNumbers !== false,
    runningHead: prefs.printRunningHead !== false,
    outline: prefs.printOutline !== false,
    headTitle,
    headDate,
    title: collapse(meta.title ?? "") || headTitle,
    author: collapse(meta.author ?? ""),
    pieces: findPieces(column),
  };
}
