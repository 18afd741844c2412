// The reader following the disk around an open document: files that come and
// go beside it leave its diagrams, charts and reading place alone; the
// document's own removal and return show in the banner; names are ordered
// blind to case and accents under the C locale this machine runs in.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, mkdirSync, mkdtempSync, realpathSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchReader } from "./harness.mjs";

// The engine takes its collation from the locale the reader starts in.
process.env.LANG = "C.UTF-8";
process.env.LC_ALL = "C.UTF-8";

const filler = (n, from = 1) =>
  Array.from({ length: n }, (_, i) => `Paragraph ${i + from} of filler, long enough to wrap once or twice in the reading column so that the page scrolls.`).join("\n\n");

const DIAGRAMS = [
  "# Diagrams",
  "",
  filler(25),
  "",
  "```mermaid",
  "flowchart LR",
  "    a[Sensor] --> b[Board] --> c[Listener]",
  "```",
  "",
  filler(10, 26),
  "",
  "```chart",
  '{ "type": "bar", "x": "day", "y": "rain", "data": [{ "day": "Mon", "rain": 2 }, { "day": "Tue", "rain": 5 }] }',
  "```",
  "",
  filler(25, 36),
  "",
].join("\n");

function makeFolder() {
  const root = realpathSync(mkdtempSync(join(tmpdir(), "pm-disk-")));
  writeFileSync(join(root, "diagrams.md"), DIAGRAMS);
  writeFileSync(join(root, "gone.md"), "# Gone soon\n\nFirst text.\n");
  writeFileSync(join(root, "links.md"), "# Links\n\nA [ghost](ghost.md) that never was.\n");
  for (const name of ["emile.md", "Alpha.md", "Émile.md", "alpha.md", "Éclair Ärger Ångström.md"]) writeFileSync(join(root, name), `# ${name}\n`);
  return root;
}

const clickRow = (name) => {
  const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === name);
  row.click();
  return Boolean(row);
};
const bannerText = () => {
  const banner = document.querySelector(".pm-changed");
  return banner ? [...banner.childNodes].map((n) => n.textContent).join("|") : null;
};
const treeNames = () => [...document.querySelectorAll(".pm-tree__file .pm-tree__name")].map((e) => e.textContent);

describe("following the disk", () => {
  let reader;
  let root;
  const open = async (name, heading) => {
    await reader.execute(clickRow, name);
    await reader.waitFor((h) => document.querySelector("[data-testid=doc] h1")?.textContent === h, { what: `${name} rendered` }, heading);
  };

  before(async () => {
    root = makeFolder();
    reader = await launchReader({ folder: root });
    await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree" });
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test("names sort blind to case and accents under LANG=C.UTF-8", async () => {
    const names = (await reader.execute(treeNames)).filter((n) => /^(alpha|émile|emile)\.md$/i.test(n));
    // (The accented capitals' own test follows below.)
    const base = names.map((n) => n.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase());
    assert.deepEqual(base, ["alpha.md", "alpha.md", "emile.md", "emile.md"], `tree order ${names.join(", ")}`);
  });

  test("files appearing beside a document leave its diagram, its chart and the reading place alone", async () => {
    await open("diagrams.md", "Diagrams");
    await reader.waitFor(() => document.querySelector(".pm-diagram svg") && document.querySelector(".pm-chart svg"), {
      what: "the diagram and the chart",
      timeout: 30000,
    });
    const before = await reader.execute(() => {
      const pane = document.querySelector(".pm-reader");
      pane.scrollTop = Math.round((pane.scrollHeight - pane.clientHeight) / 2);
      // Marks on the nodes themselves: a rebuilt page would not carry them.
      document.querySelector(".pm-diagram").dataset.mark = "kept";
      document.querySelector(".pm-chart").dataset.mark = "kept";
      return { top: pane.scrollTop, id: document.querySelector(".pm-diagram svg").id };
    });
    assert.ok(before.top > 500, `scrolled to ${before.top}`);

    writeFileSync(join(root, "x.tmp"), "");
    writeFileSync(join(root, ".diagrams.md.swp"), "");
    writeFileSync(join(root, "diagrams.md~"), DIAGRAMS);
    mkdirSync(join(root, "new folder"));
    writeFileSync(join(root, "arrived.md"), "# Arrived\n");
    await reader.waitFor(() => [...document.querySelectorAll(".pm-tree__name")].some((e) => e.textContent === "arrived.md"), {
      what: "the refreshed tree",
    });
    // The tree and a rebuilt page would arrive in one render: this is the moment to look.
    const after = await reader.execute(() => ({
      top: document.querySelector(".pm-reader").scrollTop,
      marks: [...document.querySelectorAll("[data-mark=kept]")].length,
      loading: document.querySelectorAll(".pm-diagram--loading").length,
      id: document.querySelector(".pm-diagram svg")?.id,
    }));
    assert.deepEqual(after, { top: before.top, marks: 2, loading: 0, id: before.id });
  });

  test("the banner says when the open document is removed and offers Reload once it is back, also after moving through history", async () => {
    await open("gone.md", "Gone soon");
    unlinkSync(join(root, "gone.md"));
    await reader.waitFor(() => document.querySelector(".pm-changed"), { what: "the removal banner" });
    assert.equal(await reader.execute(bannerText), "This file was removed from disk.|Dismiss");
    await reader.screenshot("disk-removed-banner");

    writeFileSync(join(root, "gone.md"), "# Back again\n");
    await reader.waitFor(() => document.querySelector(".pm-changed .pm-btn--primary"), { what: "Reload offered" });
    assert.equal(await reader.execute(bannerText), "This file changed on disk.|Reload|Dismiss");
    await reader.execute(() => document.querySelector(".pm-changed .pm-btn--primary").click());
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Back again", { what: "the new text" });

    // Through history to a document that is no longer there: the host cannot
    // watch it, the interface says it is gone, and follows it once it is back.
    await open("diagrams.md", "Diagrams");
    unlinkSync(join(root, "gone.md"));
    await reader.execute(() => document.querySelector('[aria-label="Back (Alt+Left / mouse back)"]').click());
    await reader.waitFor(() => document.querySelector(".pm-doc__error") && document.querySelector(".pm-changed"), {
      what: "the error box and the removal banner",
    });
    assert.equal(await reader.execute(bannerText), "This file was removed from disk.|Dismiss");
    writeFileSync(join(root, "gone.md"), "# Third text\n");
    await reader.waitFor(() => document.querySelector(".pm-changed .pm-btn--primary"), { what: "Reload offered again" });
    await reader.execute(() => document.querySelector(".pm-changed .pm-btn--primary").click());
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Third text", { what: "the third text" });
    appendFileSync(join(root, "gone.md"), "\nMore.\n");
    await reader.waitFor(() => document.querySelector(".pm-changed"), { what: "the changed banner from the new watch" });
    assert.equal(await reader.execute(bannerText), "This file changed on disk.|Reload|Dismiss");
  });

  test("a link to a document that never existed shows its error box and no removal banner", async () => {
    await open("links.md", "Links");
    await reader.execute(() => [...document.querySelectorAll(".pm-doc a")].find((a) => a.textContent === "ghost").click());
    await reader.waitFor(() => document.querySelector(".pm-doc__error")?.textContent.includes("not_found"), { what: "the not_found box" });
    // A listing that changes is the other sign the banner would follow: once
    // the tree shows it, every check has answered.
    writeFileSync(join(root, "beside.md"), "# Beside\n");
    await reader.waitFor(() => [...document.querySelectorAll(".pm-tree__name")].some((e) => e.textContent === "beside.md"), { what: "the new listing" });
    assert.equal(await reader.execute(bannerText), null);
    await reader.screenshot("disk-never-existed");
  });

  test("tree rows and the status bar draw the accents of capitals, and the rows keep their height", async () => {
    await open("Éclair Ärger Ångström.md", "Éclair Ärger Ångström.md");
    // Each name is drawn again beside the page, unclipped, in its own face:
    // the highest ink of the name where it stands, measured from the top of
    // its text's box, must be as high as the copy's. A box that clips its
    // text cuts the accents above É, Ä and Å, whichever face the machine has
    // (in some they rise above the font's box, in others they stay inside).
    const bands = await reader.execute(() => {
      const z = window.devicePixelRatio;
      const screen = (r, above) => ({
        x: Math.round(window.screenX + r.left * z),
        y: Math.round(window.screenY + (r.top - above) * z),
        width: Math.round(Math.min(r.width, 60) * z),
        height: Math.round((r.height + above) * z),
        textTop: Math.round(above * z),
      });
      const textBox = (el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        return range.getBoundingClientRect();
      };
      const measure = (el, at) => {
        const style = getComputedStyle(el);
        const copy = document.createElement("span");
        copy.textContent = el.textContent;
        Object.assign(copy.style, {
          position: "fixed", left: "700px", top: `${at}px`, zIndex: "2147483647", whiteSpace: "pre", padding: "16px 8px",
          font: style.font, letterSpacing: style.letterSpacing, color: "black", background: "white", overflow: "visible",
        });
        document.body.append(copy);
        const clip = el.getBoundingClientRect();
        const text = textBox(el);
        const copied = textBox(copy);
        // The name where it stands: from its clipping edge; the copy: with room above.
        const shown = screen({ left: clip.left, top: clip.top, width: clip.width, height: clip.bottom - clip.top }, 0);
        shown.textTop = Math.round((text.top - clip.top) * z);
        return { shown, copy: screen(copied, 12) };
      };
      const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.textContent.startsWith("Émile"));
      const rows = [...document.querySelectorAll(".pm-tree__file")].map((b) => Math.round(b.getBoundingClientRect().height));
      return { tree: measure(row.querySelector(".pm-tree__name"), 300), status: measure(document.querySelector(".pm-statusbar__name"), 400), rows };
    });
    const shot = await reader.screenshot("disk-accented-capitals");
    // The highest row with ink in the box, counted from the top of its text's box.
    const inkTop = (b) => {
      const trim = execFileSync(
        "convert",
        [shot, "-crop", `${b.width}x${b.height}+${b.x}+${b.y}`, "+repage", "-colorspace", "gray", "-threshold", "60%", "-format", "%@", "info:"],
        { encoding: "utf8" },
      );
      return Number(/\+\d+\+(\d+)$/.exec(trim.trim())[1]) - b.textTop;
    };
    for (const [where, b] of [["tree", bands.tree], ["status bar", bands.status]]) {
      const shown = inkTop(b.shown);
      const copy = inkTop(b.copy);
      assert.ok(shown <= copy + 1, `the accents are drawn whole in the ${where} (ink from ${shown} px, unclipped from ${copy} px)`);
    }
    assert.equal(new Set(bands.rows).size, 1, `rows share one height: ${bands.rows}`);
  });
});
