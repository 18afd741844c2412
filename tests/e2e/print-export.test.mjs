// Export as HTML and printing, end to end: the exported file opened in a
// fresh web view without network, and the print window printing to PDF
// through the reader's print seam, its pages turned into pictures.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { OUTPUT, SAMPLES, launchReader, until } from "./harness.mjs";

const PROBE = process.env.PM_HTML_PROBE ?? new URL("../../build/pm_html_probe", import.meta.url).pathname;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Chooses a File menu entry as a person would.
function chooseFromFileMenu(reader, label) {
  return reader.execute((label) => {
    [...document.querySelectorAll(".pm-menu > .pm-btn")].find((b) => b.textContent.startsWith("File")).click();
    const item = [...document.querySelectorAll(".pm-menu__item")].find((b) => b.textContent === label);
    if (!item || item.disabled) return false;
    item.click();
    return true;
  }, label);
}

// Opens `file` in a fresh web view with no network (also no network
// namespace, where the system allows one) and answers what `probe` found.
function probeHtml(file, probe, png) {
  const args = [file, probe, ...(png ? [png] : [])];
  const env = { ...process.env, GSETTINGS_BACKEND: "memory", NO_AT_BRIDGE: "1" };
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  const isolated = process.getuid?.() === 0;
  const out = execFileSync(isolated ? "unshare" : PROBE, isolated ? ["--net", PROBE, ...args] : args, {
    encoding: "utf8",
    env,
    timeout: 90000,
  });
  const [found, foreign] = out.trim().split("\n");
  return { found: JSON.parse(found), foreign: JSON.parse(foreign) };
}

const EXPORTED_PAGE = `
  await document.fonts.ready;
  const faces = [...document.fonts];
  const math = document.querySelector(".katex-html");
  return {
    title: document.title,
    theme: document.documentElement.dataset.theme,
    math: document.querySelectorAll(".katex").length,
    mathFontsLoaded: faces.filter((f) => f.family.includes("KaTeX") && f.status === "loaded").length,
    fontsFailed: faces.filter((f) => f.status === "error").map((f) => f.family),
    mainMathFont: math ? document.fonts.check("16px KaTeX_Main") : null,
    diagrams: document.querySelectorAll(".pm-diagram svg").length,
    buttons: document.querySelectorAll("button").length,
    scriptRan: window.__ran === true || document.title === "ran",
    columnWidth: Math.round(document.querySelector(".pm-doc").getBoundingClientRect().width),
    pageWidth: window.innerWidth,
  };`;

describe("export as HTML", () => {
  let folder;
  before(() => {
    folder = mkdtempSync(join(tmpdir(), "pm-e2e-export-"));
    cpSync(SAMPLES, join(folder, "notes"), { recursive: true });
  });
  after(() => rmSync(folder, { recursive: true, force: true }));

  const cases = [
    {
      doc: "math-notes.md",
      name: "math-notes.html",
      title: "math-notes",
      drawn: () => document.querySelectorAll(".pm-doc .katex").length > 5,
      fonts: true,
      expected: { math: true, diagrams: 0 },
    },
    {
      doc: "software/data-flow.md",
      name: "data-flow.html",
      title: "data-flow",
      drawn: () => document.querySelector(".pm-doc .pm-diagram svg"),
      fonts: false,
      expected: { math: false, diagrams: 1 },
    },
  ];

  for (const c of cases) {
    test(`${c.doc}: a standalone page that fetches and runs nothing`, async () => {
      const target = join(folder, c.name);
      const reader = await launchReader({ folder: join(folder, "notes", c.doc), dialogAnswers: { save_file: target } });
      try {
        await reader.waitFor(c.drawn, { what: "the rendered document", timeout: 30000 });
        assert.equal(await chooseFromFileMenu(reader, "Export as HTML…"), true);
        await until(() => existsSync(target), "the exported file");
        await reader.waitFor(() => document.querySelector(".pm-statusbar__note")?.textContent, { what: "the note" });
        assert.equal(await reader.execute(() => document.querySelector(".pm-statusbar__note").textContent), `Exported to ${target}`);
        assert.equal(reader.dialogLog().find((r) => r.kind === "save_file").proposedName, c.name);
        await reader.screenshot(`export-${c.title}-reader`);
      } finally {
        await reader.close();
      }

      const html = readFileSync(target, "utf8");
      assert.ok(html.startsWith('<!doctype html>\n<html data-theme="light">\n<head>\n<meta charset="utf-8">\n'));
      assert.ok(html.endsWith("</body>\n</html>"));
      assert.equal(/@font-face/.test(html), c.fonts, "font faces only with mathematics");
      assert.equal(/<button/.test(html), false);

      // A script slipped into the file must not run under its policy.
      const tampered = target.replace(/\.html$/, ".tampered.html");
      writeFileSync(tampered, html.replace("</body>", '<script>window.__ran = true; document.title = "ran";</script>\n</body>'));
      mkdirSync(OUTPUT, { recursive: true });
      const { found, foreign } = probeHtml(tampered, EXPORTED_PAGE, join(OUTPUT, `export-${c.title}-opened.png`));
      assert.deepEqual(foreign, [], "nothing is fetched from outside the file");
      assert.equal(found.title, c.title);
      assert.equal(found.theme, "light");
      assert.equal(found.scriptRan, false, "the file's policy blocks scripts");
      assert.equal(found.buttons, 0);
      assert.equal(found.diagrams, c.expected.diagrams);
      assert.equal(found.math > 0, c.expected.math);
      assert.deepEqual(found.fontsFailed, []);
      if (c.fonts) {
        assert.ok(found.mathFontsLoaded > 0, "the mathematics fonts load from the file");
        assert.equal(found.mainMathFont, true);
      }
      assert.ok(found.columnWidth < found.pageWidth - 100, `the column keeps its width limit (${found.columnWidth})`);
    });
  }
});

// A PDF's pages as grey pictures: [{ width, height, pixels }], one byte a pixel.
function pdfPages(pdf, prefix) {
  execFileSync("pdftoppm", ["-r", "40", "-gray", pdf, prefix]);
  const dir = join(prefix, "..");
  const base = prefix.slice(dir.length + 1);
  return readdirSync(dir)
    .filter((f) => f.startsWith(base) && f.endsWith(".pgm"))
    .sort()
    .map((f) => {
      const data = readFileSync(join(dir, f));
      const header = data.subarray(0, 40).toString("latin1").match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
      const [whole, width, height] = header;
      return { width: Number(width), height: Number(height), pixels: data.subarray(whole.length) };
    });
}

describe("print window", () => {
  let folder;
  let reader;
  let pdf;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "pm-e2e-print-"));
    cpSync(SAMPLES, join(folder, "notes"), { recursive: true });
    pdf = join(folder, "printed.pdf");
    reader = await launchReader({ folder: join(folder, "notes", "long-read.md"), env: { PM_PRINT_TO_PDF: pdf } });
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1"), { what: "the document" });
  });
  after(async () => {
    await reader?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  test("a dark reader's print window shows dark, prints light to PDF, and Escape hands the main window back", async () => {
    const mainHandle = await reader.cmd("GET", "/window");
    await reader.execute(() => document.querySelector('[aria-label="Toggle light/dark theme"]').click());
    await reader.waitFor(() => document.documentElement.dataset.theme === "dark", { what: "the dark theme" });
    await reader.execute(() => {
      window.__clicks = 0;
      document.addEventListener("mousedown", () => window.__clicks++, true);
    });
    assert.equal(await chooseFromFileMenu(reader, "Print / PDF… (Ctrl+P)"), true);

    let printHandle;
    for (let i = 0; i < 100 && !printHandle; i++) {
      printHandle = (await reader.cmd("GET", "/window/handles")).find((h) => h !== mainHandle);
      if (!printHandle) await sleep(100);
    }
    assert.ok(printHandle, "the print window opened");
    await reader.switchTo(printHandle);
    await reader.waitFor(() => document.querySelector(".pm-print .pm-doc h1") && !document.querySelector("[aria-busy=true]"), {
      what: "the print page's document",
      timeout: 30000,
    });
    const page = await reader.execute(() => ({
      title: document.title,
      theme: document.documentElement.dataset.theme,
      background: getComputedStyle(document.querySelector(".pm-print__page")).backgroundColor,
      name: document.querySelector(".pm-print__name").textContent,
      buttons: [...document.querySelectorAll(".pm-print__bar button")].map((b) => b.textContent),
    }));
    assert.deepEqual(page, {
      title: "Print — parchlet-markdown",
      theme: "dark",
      background: "rgb(26, 26, 24)",
      name: "long-read.md",
      buttons: ["Print…", "Export as PDF…", "Close"],
    });
    await reader.screenshot("print-window-dark");

    await reader.execute(() => [...document.querySelectorAll(".pm-print__bar button")].find((b) => b.textContent === "Print…").click());
    await until(() => existsSync(pdf), "the printed PDF", 60000);

    const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
    assert.ok(!text.includes("Print…") && !text.includes("long-read.md"), "the print bar is not printed");
    const pages = pdfPages(pdf, join(folder, "page"));
    assert.ok(pages.length >= 3, `a long document fills several pages (${pages.length})`);
    execFileSync("pdftoppm", ["-r", "60", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, join(OUTPUT, "print-pdf-page-1")]);
    // Light paper everywhere (tables keep their faint row shading), dark text.
    for (const [i, p] of pages.entries()) {
      let light = 0;
      let dark = 0;
      for (const v of p.pixels) {
        if (v >= 200) light++;
        else if (v < 90) dark++;
      }
      const n = p.width * p.height;
      assert.equal(p.pixels[p.width * 2 + 2], 255, `page ${i + 1}'s paper is white`);
      assert.ok(light / n > 0.9, `page ${i + 1} is light (${((100 * light) / n).toFixed(1)} %)`);
      assert.ok(dark > 0, `page ${i + 1} carries dark text`);
    }

    // The window may already be gone when the driver answers the key press.
    await reader
      .cmd("POST", "/actions", {
        actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }],
      })
      .catch((e) => assert.match(e.message, /no such window/));
    await reader.switchTo(mainHandle);
    for (let i = 0; i < 100; i++) {
      const handles = await reader.cmd("GET", "/window/handles");
      if (!handles.includes(printHandle)) break;
      await sleep(100);
    }
    assert.deepEqual(await reader.cmd("GET", "/window/handles"), [mainHandle], "Escape closed the print window");
    execFileSync("xdotool", ["mousemove", "1500", "800", "click", "1"], { env: process.env });
    await reader.waitFor(() => window.__clicks === 1, { what: "the main window to take a click again" });
    assert.equal(await reader.execute(() => document.hasFocus()), true);
  });
});

describe("print dialog", () => {
  const xtool = (...args) => execFileSync(args[0], args.slice(1), { encoding: "utf8", env: process.env }).trim();
  const visiblePrintWindows = () => {
    try {
      return xtool("xdotool", "search", "--onlyvisible", "--name", "^Print$").split("\n").filter(Boolean);
    } catch {
      return [];
    }
  };

  test("Print… opens GTK's print dialog modal to the print window; Escape cancels it", async () => {
    const reader = await launchReader({ folder: join(SAMPLES, "index.md") });
    try {
      await reader.waitFor(() => document.querySelector("[data-testid=doc] h1"), { what: "the document" });
      const mainHandle = await reader.cmd("GET", "/window");
      assert.equal(await chooseFromFileMenu(reader, "Print / PDF… (Ctrl+P)"), true);
      let printHandle;
      for (let i = 0; i < 100 && !printHandle; i++) {
        printHandle = (await reader.cmd("GET", "/window/handles")).find((h) => h !== mainHandle);
        if (!printHandle) await sleep(100);
      }
      await reader.switchTo(printHandle);
      await reader.waitFor(() => document.querySelector(".pm-print .pm-doc h1") && !document.querySelector("[aria-busy=true]"), {
        what: "the print page's document",
        timeout: 30000,
      });
      await reader.screenshot("print-window-light");
      const [printWindow] = visiblePrintWindows();
      await reader.execute(() => [...document.querySelectorAll(".pm-print__bar button")].find((b) => b.textContent === "Print…").click());

      let dialog;
      await until(() => (dialog = visiblePrintWindows().find((id) => id !== printWindow)), "the print dialog");
      assert.match(xtool("xprop", "-id", dialog, "_NET_WM_STATE"), /_NET_WM_STATE_MODAL/);
      const owner = xtool("xprop", "-id", dialog, "WM_TRANSIENT_FOR").match(/0x[0-9a-f]+/)[0];
      assert.equal(Number(owner), Number(printWindow), "the dialog belongs to the print window");
      await reader.screenshot("print-dialog");

      const geometry = xtool("xdotool", "getwindowgeometry", dialog);
      const [, x, y] = geometry.match(/Position: (\d+),(\d+)/);
      const [, width] = geometry.match(/Geometry: (\d+)x/);
      xtool("xdotool", "mousemove", String(Number(x) + Number(width) / 2), String(Number(y) + 20), "key", "Escape");
      await until(() => visiblePrintWindows().length === 1, "the dialog to close");
      assert.equal(await reader.execute(() => document.querySelector(".pm-print__name").textContent), "index.md");
    } finally {
      await reader.close();
    }
  });
});

// Diagrams, a chart, a code block and a data view: what the engines colour
// and what carries controls. Two diagrams, as the engine's one configuration
// serves every diagram on the page, dark and light copies alike.
const DRAWINGS = [
  "# Drawings",
  "",
  "```mermaid",
  "flowchart LR",
  "  A[Alpha] --> B[Beta]",
  "```",
  "",
  "```mermaid",
  "flowchart LR",
  "  C[Gamma] --> D[Delta]",
  "```",
  "",
  "```chart",
  '{"type": "bar", "data": [{"month": "Jan", "count": 3}, {"month": "Feb", "count": 5}], "x": "month", "y": "count"}',
  "```",
  "",
  "```js",
  "const copied = true;",
  "```",
  "",
  "```json",
  '{"a": 1, "b": [1, 2]}',
  "```",
  "",
].join("\n");

const drawn = () =>
  document.querySelectorAll(".pm-doc .pm-diagram svg").length >= 2 && document.querySelector(".pm-doc .pm-chart svg") && !document.querySelector("[aria-busy=true]");

// The relative luminance (0 dark … 1 light) of the labels' fill in the
// diagrams and charts, on screen and in their copies for paper.
const labelColours = () => {
  const luminance = (el) => {
    const [r, g, b] = getComputedStyle(el).fill.match(/\d+(\.\d+)?/g).map(Number);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  };
  const of = (sel) => [...document.querySelectorAll(sel)].map(luminance);
  const paper = ".pm-drawing__paper";
  return {
    diagramScreen: of(`.pm-drawing > .pm-diagram svg text`),
    diagramPaper: of(`${paper} .pm-diagram svg text`),
    chartScreen: of(`.pm-drawing > .pm-chart svg text`),
    chartPaper: of(`${paper} .pm-chart svg text`),
  };
};

// The grey (0 black … 255 white) just left of a word in the PDF's first
// page: inside the box of the diagram's node that holds it.
function greyBeside(pdf, word, prefix) {
  const bbox = execFileSync("pdftotext", ["-bbox", "-f", "1", "-l", "1", pdf, "-"], { encoding: "utf8" });
  const m = new RegExp(`<word xMin="([\\d.]+)" yMin="([\\d.]+)" xMax="[\\d.]+" yMax="([\\d.]+)">${word}</word>`).exec(bbox);
  assert.ok(m, `"${word}" is on the first page`);
  const [x, y0, y1] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const [page] = pdfPages(pdf, prefix);
  const dpi = 40;
  const px = Math.round(((x - 4) * dpi) / 72);
  const py = Math.round((((y0 + y1) / 2) * dpi) / 72);
  return page.pixels[py * page.width + px];
}

function assertPrintedLight(pdf, folder, name) {
  execFileSync("pdftoppm", ["-r", "100", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, join(OUTPUT, name)]);
  const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
  for (const control of ["Copy", "Pretty", "Raw"]) assert.ok(!text.includes(control), `no "${control}" control on paper`);
  assert.equal(text.match(/Alpha/g)?.length, 1, "the diagram is printed once");
  assert.ok(text.includes("month"), "the chart's axis title is printed");
  assert.ok(greyBeside(pdf, "Alpha", join(folder, `${name}-grey`)) > 200, "the diagram's node is light on paper");
}

describe("printing and exporting drawings", () => {
  let folder;
  before(() => {
    folder = realpathSync(mkdtempSync(join(tmpdir(), "pm-e2e-drawings-")));
    writeFileSync(join(folder, "drawings.md"), DRAWINGS);
    mkdirSync(OUTPUT, { recursive: true });
  });
  after(() => rmSync(folder, { recursive: true, force: true }));

  test("from the dark theme, the reader window and the print window print light drawings and no controls", async () => {
    const pdf = join(folder, "dark.pdf");
    const reader = await launchReader({ folder: join(folder, "drawings.md"), env: { PM_PRINT_TO_PDF: pdf } });
    try {
      const mainHandle = await reader.cmd("GET", "/window");
      await reader.waitFor(drawn, { what: "the drawings", timeout: 30000 });
      await reader.execute(() => document.querySelector('[aria-label="Toggle light/dark theme"]').click());
      await reader.waitFor(() => document.documentElement.dataset.theme === "dark" && document.querySelectorAll(".pm-drawing__paper svg").length === 3, {
        what: "the dark theme",
      });
      await reader.waitFor(drawn, { what: "the dark drawings", timeout: 30000 });
      const inReader = await reader.execute(labelColours);
      assert.ok(Object.values(inReader).every((labels) => labels.length > 0), JSON.stringify(inReader));
      assert.ok(Math.min(...inReader.diagramScreen, ...inReader.chartScreen) > 0.5, `light labels on the dark screen: ${JSON.stringify(inReader)}`);
      assert.ok(Math.max(...inReader.diagramPaper, ...inReader.chartPaper) < 0.5, `dark labels for paper: ${JSON.stringify(inReader)}`);
      await reader.screenshot("print-drawings-dark-reader");

      // The reader window printed as it is.
      // The page's own window.print() is ignored under WebDriver: the shell's print is the same print.
      await reader.execute(() => window.__PM_HOST__.shell.print());
      await until(() => existsSync(pdf), "the reader window's PDF", 60000);
      assertPrintedLight(pdf, folder, "print-drawings-dark-reader-pdf");
      rmSync(pdf);

      // The print window.
      assert.equal(await chooseFromFileMenu(reader, "Print / PDF… (Ctrl+P)"), true);
      let printHandle;
      for (let i = 0; i < 100 && !printHandle; i++) {
        printHandle = (await reader.cmd("GET", "/window/handles")).find((h) => h !== mainHandle);
        if (!printHandle) await sleep(100);
      }
      await reader.switchTo(printHandle);
      await reader.waitFor(drawn, { what: "the print page's drawings", timeout: 30000 });
      const onPrintPage = await reader.execute(labelColours);
      assert.equal(await reader.execute(() => document.documentElement.dataset.theme), "dark");
      assert.ok(Object.values(onPrintPage).every((labels) => labels.length > 0), JSON.stringify(onPrintPage));
      assert.ok(Math.min(...onPrintPage.diagramScreen, ...onPrintPage.chartScreen) > 0.5, JSON.stringify(onPrintPage));
      assert.ok(Math.max(...onPrintPage.diagramPaper, ...onPrintPage.chartPaper) < 0.5, JSON.stringify(onPrintPage));
      await reader.screenshot("print-drawings-dark-window");
      await reader.execute(() => [...document.querySelectorAll(".pm-print__bar button")].find((b) => b.textContent === "Print…").click());
      await until(() => existsSync(pdf), "the print window's PDF", 60000);
      assertPrintedLight(pdf, folder, "print-drawings-dark-window-pdf");
    } finally {
      await reader.close();
    }
  });

  test("an export made at 200 % draws its charts at text scale 1, and keeps no bare data-view bar", async () => {
    const sizes = async (reader) =>
      reader.execute(() => {
        const svg = document.querySelector(".pm-chart svg");
        const label = svg.querySelector("text");
        return { width: Number(svg.getAttribute("width")), font: parseFloat(getComputedStyle(label).fontSize) };
      });
    const target = join(folder, "drawings.html");
    const reader = await launchReader({ folder: join(folder, "drawings.md"), dialogAnswers: { save_file: target } });
    let atScale1;
    try {
      await reader.waitFor(drawn, { what: "the drawings", timeout: 30000 });
      atScale1 = await sizes(reader);
      for (let i = 0; i < 10 && (await reader.execute(() => document.querySelector(".pm-btn--zoom").textContent)) !== "200%"; i++) {
        await reader.execute(() => document.querySelector('[aria-label="Zoom in"]').click());
      }
      assert.equal(await reader.execute(() => document.querySelector(".pm-btn--zoom").textContent), "200%");
      await reader.waitFor(
        (font) => parseFloat(getComputedStyle(document.querySelector(".pm-chart svg text")).fontSize) > font * 1.5,
        { what: "the chart redrawn at 200 %" },
        atScale1.font,
      );
      assert.equal(await chooseFromFileMenu(reader, "Export as HTML…"), true);
      await until(() => existsSync(target), "the exported file");
    } finally {
      await reader.close();
    }
    const body = readFileSync(target, "utf8").split("<body>")[1];
    assert.equal(/pm-dataview__bar/.test(body), false, "no bar left without its switches");
    assert.match(body, /class="pm-dataview"/);
    const { found } = probeHtml(
      target,
      `const svg = document.querySelector(".pm-chart svg");
       return { width: Number(svg.getAttribute("width")), font: parseFloat(getComputedStyle(svg.querySelector("text")).fontSize) };`,
      join(OUTPUT, "export-drawings-200-opened.png"),
    );
    assert.ok(Math.abs(found.width - atScale1.width) <= 8, `the chart's width at scale 1: ${found.width} against ${atScale1.width}`);
    assert.equal(found.font, atScale1.font);
  });
});
