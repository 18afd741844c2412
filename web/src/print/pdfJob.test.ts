import { describe, expect, it } from "vitest";
import { DEFAULT_PREFS, printPaper } from "../prefs/prefs";
import { buildPdfJob, documentTitle, findPieces } from "./pdfJob";

function column(html: string): HTMLElement {
  const el = document.createElement("article");
  el.innerHTML = html;
  return el;
}

describe("the pieces the finished PDF needs", () => {
  // Each piece carries the last 24 printed characters before it, spaces left out.
  it("lists headings, link targets and links in printed order, with what prints before each", () => {
    const doc = column(`
      <h1 id="intro">Intro <button>copy</button></h1>
      <p>See <a href="#later">the later part</a>, a note<sup><a href="#user-content-fn-1" id="user-content-fnref-1">1</a></sup> and
         <a href="https://example.org/">the web</a> or <a href="other.md">another note</a>.</p>
      <p>Math <span class="katex"><span class="katex-mathml">x squared</span><span class="katex-html">x²</span></span> here.</p>
      <h2 id="later">Later  part</h2>
      <p id="unlinked">Nobody links here.</p>
      <ol><li id="user-content-fn-1"><p>The note. <a href="#user-content-fnref-1">↩</a></p></li></ol>`);
    const pieces = findPieces(doc);
    expect(pieces).toEqual([
      { before: "", text: "Intro", id: "intro", level: 1, title: "Intro" },
      { before: "IntroSee", text: "thelaterpart", href: "#later" },
      { before: "troSeethelaterpart,anote", text: "1", id: "user-content-fnref-1" },
      { before: "troSeethelaterpart,anote", text: "1", href: "#user-content-fn-1" },
      { before: "eethelaterpart,anote1and", text: "theweb", href: "https://example.org/" },
      { before: "ranothernote.Mathx²here.", text: "Laterpart", id: "later", level: 2, title: "Later part" },
      { before: "aterpartNobodylinkshere.", text: "Thenote.↩", id: "user-content-fn-1" },
      { before: "Nobodylinkshere.Thenote.", text: "↩", href: "#user-content-fnref-1" },
    ]);
  });

  it("takes a drawing's paper copy and leaves its shown copy out", () => {
    const doc = column(
      `<div class="pm-drawing"><svg><text>Dark label</text></svg><div class="pm-drawing__paper"><svg><text>Paper label</text></svg></div></div><h2 id="a">After</h2>`,
    );
    expect(findPieces(doc)[0]).toMatchObject({ before: "Paperlabel", text: "After" });
  });
});

describe("the job", () => {
  it.each([
    [{ title: "  Field  day " }, "<h1 id='x'>Wind</h1>", "notes/a.md", "Field day"],
    [{}, "<p>x</p><h2 id='w'>Wind <em>speed</em></h2>", "notes/a.md", "Wind speed"],
    [{}, "<p>no heading</p>", "notes/a.md", "a.md"],
  ])("front matter %j over %s in %s gives the title %s", (meta, html, rel, title) => {
    expect(documentTitle(column(html), meta, rel)).toBe(title);
  });

  it("carries the settings, the title and the author", () => {
    const prefs = { ...DEFAULT_PREFS, printMargins: "narrow" as const, printRunningHead: false };
    const job = buildPdfJob({
      column: column("<h1 id='w'>Wind</h1>"),
      meta: { author: "Ann Lee" },
      rel: "a.md",
      prefs,
      locale: "en-GB",
      now: new Date(2027, 0, 3),
    });
    expect(job).toMatchObject({
      paper: "a4",
      margins: "narrow",
      pageNumbers: true,
      runningHead: false,
      outline: true,
      headTitle: "Wind",
      headDate: "3 January 2027",
      title: "Wind",
      author: "Ann Lee",
    });
  });

  it.each([
    ["", "en-US", "letter"],
    ["", "en-GB", "a4"],
    ["", "fr_CA.UTF-8", "letter"],
    ["", "de", "a4"],
    ["a4", "en-US", "a4"],
    ["letter", "de-DE", "letter"],
  ] as const)("paper %j in %s is %s", (chosen, locale, paper) => {
    expect(printPaper({ printPaper: chosen }, locale)).toBe(paper);
  });
});
