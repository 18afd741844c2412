// Export as PDF, end to end: the File menu's entry, the save dialog answered
// by the reader's test seam, the print window exporting with no print
// dialog, and the PDF read back: page numbers, the running head, the outline
// pointing at each heading's page, a footnote link landing on the footnote's
// page, web links, the metadata; its pages turned into pictures.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { OUTPUT, launchReader, until } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const HEADINGS = Array.from({ length: 30 }, (_, i) => `Section ${i + 1} ${["Wind", "Tide", "Rain"][i % 3]}`);

function documentText() {
  const parts = ["---", "title: Field Almanac", "author: Ann Lee", "---", "", "# Field Almanac overview", ""];
  parts.push("A first note on the season.[^first] See [the last section](#section-30-rain) and [the web](https://example.org/).", "");
  HEADINGS.forEach((h, i) => {
    parts.push(`${i % 4 === 0 ? "##" : "###"} ${h}`, "");
    for (let p = 0; p < 3; p++) parts.push(`Paragraph ${p + 1} of ${h.toLowerCase()}: ${"steady words fill the line ".repeat(8)}`, "");
    if (i === 5) parts.push("```mermaid", "flowchart LR", "  A[Start] --> B[Finish]", "```", "");
    if (i === 12) {
      parts.push("```vega-lite", JSON.stringify({
        data: { values: [{ a: "x", b: 3 }, { a: "y", b: 5 }] },
        mark: "bar",
        encoding: { x: { field: "a", type: "nominal" }, y: { field: "b", type: "quantitative" } },
      }), "```", "");
    }
    if (i === 20) parts.push("![A tall picture](tall.png)", "");
  });
  parts.push("[^first]: The footnote about the first season.", "");
  return parts.join("\n");
}

function pageTexts(pdf, pages) {
  return Array.from({ length: pages }, (_, i) =>
    // The compatibility form reads a font's ligatures ("ﬁ") as their letters.
    execFileSync("pdftotext", ["-layout", "-f", String(i + 1), "-l", String(i + 1), pdf, "-"], { encoding: "utf8" }).normalize("NFKC"),
  );
}

// qpdf's JSON: the outline as a tree, and each page's link annotations.
function readStructure(pdf) {
  const json = JSON.parse(execFileSync("qpdf", ["--json", pdf], { encoding: "utf8", maxBuffer: 1 << 28 }));
  const objects = json.qpdf[1];
  const value = (ref) => objects[`obj:${ref}`]?.value;
  const pageOf = new Map(json.pages.map((p, i) => [p.object, i]));
  const flat = [];
  const walk = (items, depth) => {
    for (const o of items) {
      flat.push({ title: o.title, page: o.destpageposfrom1 - 1, depth });
      walk(o.kids ?? [], depth + 1);
    }
  };
  walk(json.outlines, 0);
  const links = json.pages.map((p) =>
    (value(p.object)["/Annots"] ?? []).map((ref) => {
      const annot = typeof ref === "string" ? value(ref) : ref;
      const action = annot["/A"] ? (typeof annot["/A"] === "string" ? value(annot["/A"]) : annot["/A"]) : null;
      const dest = annot["/Dest"] ?? action?.["/D"];
      return {
        uri: action?.["/URI"]?.replace(/^u:/, ""),
        page: Array.isArray(dest) ? pageOf.get(dest[0]) : undefined,
      };
    }),
  );
  return { outline: flat, links };
}

describe("export as PDF", () => {
  let folder;
  before(() => {
    folder = mkdtempSync(join(tmpdir(), "pm-e2e-pdf-"));
    mkdirSync(join(folder, "notes"));
    writeFileSync(join(folder, "notes", "almanac.md"), documentText());
    execFileSync("convert", ["-size", "300x1500", "gradient:#3070b0-#f0c040", join(folder, "notes", "tall.png")]);
    mkdirSync(OUTPUT, { recursive: true });
  });
  after(() => process.env.PM_KEEP_PDF_FOLDER || rmSync(folder, { recursive: true, force: true }));

  test("File → Export as PDF… asks where, then writes a finished PDF with no print dialog", async () => {
    const target = join(folder, "almanac.pdf");
    const reader = await launchReader({ folder: join(folder, "notes", "almanac.md"), dialogAnswers: { save_file: target } });
    try {
      await reader.waitFor(() => document.querySelector("[data-testid=doc] h1"), { what: "the document" });
      const chosen = await reader.execute(() => {
        [...document.querySelectorAll(".pm-menu > .pm-btn")].find((b) => b.textContent.startsWith("File")).click();
        const item = [...document.querySelectorAll(".pm-menu__item")].find((b) => b.textContent === "Export as PDF…");
        item?.click();
        return Boolean(item);
      });
      assert.equal(chosen, true, "the File menu has Export as PDF…");
      await until(() => existsSync(target), "the exported PDF", 90000);
      const request = reader.dialogLog().find((r) => r.kind === "save_file");
      assert.equal(request.proposedName, "almanac.pdf");

      const info = execFileSync("pdfinfo", [target], { encoding: "utf8" });
      assert.match(info, /^Title:\s+Field Almanac$/m);
      assert.match(info, /^Author:\s+Ann Lee$/m);
      const pages = Number(/^Pages:\s+(\d+)$/m.exec(info)[1]);
      assert.ok(pages >= 5, `the document fills several pages (${pages})`);
      assert.match(info, /^Page size:.*\(A4\)$/m, "A4 by default outside Letter regions");

      const texts = pageTexts(target, pages);
      texts.forEach((t, i) => {
        assert.ok(t.includes(`${i + 1} / ${pages}`), `page ${i + 1} is numbered`);
        assert.match(t.split("\n")[0], /Field Almanac\s+\S/, `page ${i + 1} carries the running head with the date`);
      });

      const { outline, links } = readStructure(target);
      assert.equal(outline.length, HEADINGS.length + 1, "one bookmark per heading");
      for (const [i, h] of ["Field Almanac overview", ...HEADINGS].entries()) {
        assert.equal(outline[i].title, h);
        const flat = texts[outline[i].page].replace(/\s+/g, " ");
        assert.ok(flat.includes(h), `the bookmark "${h}" points at its page (${outline[i].page + 1})`);
      }
      assert.ok(outline.slice(1).some((o) => o.depth > outline[1].depth), "headings nest by level");

      const all = links.flatMap((l, page) => l.map((x) => ({ ...x, from: page })));
      const toFootnote = all.filter((l) => l.page !== undefined && texts[l.page].includes("The footnote about the first season"));
      assert.ok(toFootnote.some((l) => l.from === 0), "the footnote reference jumps to the footnote's page");
      const notePage = toFootnote.find((l) => l.from === 0).page;
      assert.ok(all.some((l) => l.from === notePage && l.page === 0), "the footnote's back-link jumps back");
      const last = outline.at(-1).page;
      assert.ok(all.some((l) => l.from === 0 && l.page === last), "the #fragment link jumps to its heading's page");
      assert.ok(all.some((l) => l.uri === "https://example.org/"), "the web link stays clickable");

      // The tall picture, scaled to fit a page, stands whole on one page.
      const pictures = execFileSync("pdfimages", ["-list", target], { encoding: "utf8" })
        .split("\n")
        .slice(2)
        .filter((l) => /\b300\s+1500\b/.test(l));
      assert.equal(pictures.length, 1, `the tall picture is drawn once, on one page:\n${pictures.join("\n")}`);

      execFileSync("pdftoppm", ["-r", "50", "-png", "-f", "1", "-l", String(Math.min(pages, 6)), target, join(OUTPUT, "pdf-export-page")]);
    } finally {
      if (process.env.PM_PDF_LOG) console.log(reader.driverLog?.join("") ?? reader.log?.join(""));
      await reader.close();
    }
  });

  test("from the dark theme, the PDF is light paper with the drawings' paper copies, and the same bookmarks", async () => {
    const target = join(folder, "dark.pdf");
    const reader = await launchReader({ folder: join(folder, "notes", "almanac.md"), dialogAnswers: { save_file: target } });
    try {
      await reader.waitFor(() => document.querySelector("[data-testid=doc] h1"), { what: "the document" });
      await reader.execute(() => document.querySelector('[aria-label="Toggle light/dark theme"]').click());
      await reader.waitFor(() => document.documentElement.dataset.theme === "dark", { what: "the dark theme" });
      await reader.execute(() => {
        [...document.querySelectorAll(".pm-menu > .pm-btn")].find((b) => b.textContent.startsWith("File")).click();
        [...document.querySelectorAll(".pm-menu__item")].find((b) => b.textContent === "Export as PDF…").click();
      });
      await until(() => existsSync(target), "the exported PDF", 90000);
      const { outline } = readStructure(target);
      assert.deepEqual(
        outline.map((o) => o.title),
        ["Field Almanac overview", ...HEADINGS],
      );
      const prefix = join(folder, "dark-page");
      execFileSync("pdftoppm", ["-r", "30", "-gray", "-f", "1", "-l", "1", "-singlefile", target, prefix]);
      execFileSync("pdftoppm", ["-r", "50", "-png", "-f", "4", "-l", "4", "-singlefile", target, join(OUTPUT, "pdf-export-dark-diagram")]);
      const mean = Number(execFileSync("convert", [`${prefix}.pgm`, "-format", "%[fx:mean]", "info:"], { encoding: "utf8" }));
      assert.ok(mean > 0.9, `the first page is light paper (mean ${mean})`);
      const text = pageTexts(target, 8).join("\n");
      assert.equal(text.split("Start").length - 1, 1, "the diagram's label prints once, from its paper copy");
    } finally {
      await reader.close();
    }
  });

  test("the print window's paper and margins set up Print… too, which keeps printing as before", async () => {
    const printed = join(folder, "printed.pdf");
    const reader = await launchReader({ folder: join(folder, "notes", "almanac.md"), env: { PM_PRINT_TO_PDF: printed } });
    try {
      await reader.waitFor(() => document.querySelector("[data-testid=doc] h1"), { what: "the document" });
      const main = await reader.cmd("GET", "/window");
      await reader.execute(() => {
        [...document.querySelectorAll(".pm-menu > .pm-btn")].find((b) => b.textContent.startsWith("File")).click();
        [...document.querySelectorAll(".pm-menu__item")].find((b) => b.textContent === "Print / PDF… (Ctrl+P)").click();
      });
      let print;
      for (let i = 0; i < 100 && !print; i++) {
        print = (await reader.cmd("GET", "/window/handles")).find((h) => h !== main);
        if (!print) await sleep(100);
      }
      await reader.switchTo(print);
      await reader.waitFor(() => document.querySelector(".pm-print .pm-doc h1") && !document.querySelector("[aria-busy=true]"), {
        what: "the print page's document",
        timeout: 30000,
      });
      await reader.execute(() => {
        const [paper] = document.querySelectorAll(".pm-print__settings select");
        paper.value = "letter";
        paper.dispatchEvent(new Event("change", { bubbles: true }));
      });
      await reader.screenshot("print-window-settings");
      await reader.execute(() => [...document.querySelectorAll(".pm-print__bar button")].find((b) => b.textContent === "Print…").click());
      await until(() => existsSync(printed), "the printed PDF", 90000);
      const info = execFileSync("pdfinfo", [printed], { encoding: "utf8" });
      assert.match(info, /^Page size:.*\(letter\)$/m);
      assert.ok(!execFileSync("pdftotext", [printed, "-"], { encoding: "utf8" }).includes(" / "), "Print… adds no page numbers");
    } finally {
      await reader.close();
    }
  });
});
