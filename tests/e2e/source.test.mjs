// The source split in the real engine: the pane's lines, the two panes
// scrolling together, front matter, the lock against echoes, a fresh start
// after switching off and on, a data file, and the switch kept across a
// restart.
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { SAMPLES, launchReader, makeHome, removeHome } from "./harness.mjs";

const sentence = (i) => `Line ${i} of a paragraph that is long enough to wrap in a half-width reading column, so that blocks differ in height.`;

// steps.md: blocks that start on lines 3, 10 and 20, then many more, and
// last, link definitions, which take many source lines and no room at all
// on the page.
function makeFolder() {
  const root = realpathSync(mkdtempSync(join(tmpdir(), "pm-source-")));
  cpSync(SAMPLES, root, { recursive: true });
  const lines = ["# Steps", ""];
  for (let i = 3; i <= 8; i++) lines.push(sentence(i));
  lines.push("");
  for (let i = 10; i <= 18; i++) lines.push(sentence(i));
  lines.push("");
  for (let p = 0; p < 60; p++) {
    for (let i = 0; i < 1 + (p % 4); i++) lines.push(sentence(lines.length + 1));
    lines.push("");
  }
  for (let i = 0; i < 80; i++) lines.push(`[ref${i}]: https://example.com/${i}`);
  writeFileSync(join(root, "steps.md"), lines.join("\n"));
  const rows = Array.from({ length: 300 }, (_, i) => `  { "reading": ${i}, "celsius": ${(i % 30) + 0.5} }`);
  writeFileSync(join(root, "long.json"), `[\n${rows.join(",\n")}\n]\n`);
  return root;
}

// Page-side helpers. The measuring ones call each other, so they are
// installed in the page once as `window.pmSource`.
const clickRow = (name) => {
  const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === name);
  row.click();
  return Boolean(row);
};
const toggleSource = () => document.querySelector('[aria-label="Toggle markdown source"]').click();
// A line element's top edge in the source pane's scrolled content.
const sourceLineTop = (line) => {
  const pane = document.querySelector(".pm-source");
  const el = pane.querySelector(`[data-line="${line}"]`);
  return el.getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop;
};
// The reading pane's marked blocks: [line, top in scrolled content].
const readerBlocks = () => {
  const pane = document.querySelector(".pm-reader");
  const top = pane.getBoundingClientRect().top - pane.scrollTop;
  return [...pane.querySelectorAll("[data-source-line]")].map((el) => [Number(el.dataset.sourceLine), el.getBoundingClientRect().top - top]);
};
// The number of the source line at the source pane's top edge.
const sourceTopLine = () => {
  const pane = document.querySelector(".pm-source");
  const edge = pane.getBoundingClientRect().top + 0.5;
  const lines = [...pane.querySelectorAll(".pm-source__line")];
  const at = lines.find((el) => el.getBoundingClientRect().bottom > edge);
  return at ? Number(at.dataset.line) : null;
};
const INSTALL = `window.pmSource = { sourceLineTop: ${sourceLineTop}, readerBlocks: ${readerBlocks}, sourceTopLine: ${sourceTopLine} };`;
// Whether the source's top line lies between the marked blocks around the reading pane's top.
const sourceFollowsReader = () => {
  const top = document.querySelector(".pm-reader").scrollTop;
  const blocks = pmSource.readerBlocks();
  const i = blocks.findIndex(([, at]) => at > top);
  const line = document.querySelector(".pm-source") && pmSource.sourceTopLine();
  return i > 0 && line !== null && line >= blocks[i - 1][0] && line <= blocks[i][0];
};
const scrollOf = () => ({ reader: document.querySelector(".pm-reader").scrollTop, source: document.querySelector(".pm-source").scrollTop });

describe("source split", () => {
  let reader;
  let root;
  let home;

  const open = async (name, ready) => {
    await reader.execute(clickRow, name);
    await reader.waitFor(ready, { what: `${name} on the page`, timeout: 20000 });
  };
  const sourceFilled = (last) =>
    reader.waitFor((n) => document.querySelectorAll(".pm-source__line").length === n, { what: `${last} source lines`, timeout: 20000 }, last);
  // Past the settle window and the lock's release, so that what follows is
  // the user's own scrolling, and an echo of the last write would have come.
  const settled = () => reader.waitFor(() => !document.querySelector(".pm-source[data-sync-busy]"), { what: "the sync at rest" });

  before(async () => {
    root = makeFolder();
    home = makeHome();
    reader = await launchReader({ folder: root, home });
    await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree", timeout: 30000 });
    await reader.execute(INSTALL);
    // Lists the data file too.
    await reader.execute(() => document.querySelectorAll(".pm-nav__recurse input")[1].click());
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(root, { recursive: true, force: true });
    if (home) removeHome(home);
  });

  test("shows the file beside the rendering, lined up from the top, front matter counted", async () => {
    await open("long-read.md", () => document.querySelector("[data-testid=doc] h1")?.textContent === "A Season on the Balcony");
    await reader.execute(toggleSource);
    await sourceFilled(322);
    // The source pane takes its half once its first screen is painted.
    await reader.waitFor(() => !document.querySelector(".pm-split.is-overlaid"), { what: "the source pane in its half" });
    const layout = await reader.execute(() => {
      const split = document.querySelector(".pm-main__doc");
      const r = document.querySelector(".pm-reader").getBoundingClientRect();
      const s = document.querySelector(".pm-source").getBoundingClientRect();
      return { split: split.classList.contains("is-split"), reader: r.width, source: s.width, border: getComputedStyle(document.querySelector(".pm-reader")).borderRightWidth };
    });
    assert.equal(layout.split, true);
    assert.ok(Math.abs(layout.reader - layout.source) <= 2, `half and half: ${layout.reader} / ${layout.source}`);
    assert.equal(layout.border, "1px");

    // The first marked block is the paragraph after the front matter and
    // the title; its marker names its line in the whole file.
    const [firstLine] = (await reader.execute(() => pmSource.readerBlocks()))[0];
    assert.equal(firstLine, 8);
    assert.match(await reader.execute(() => document.querySelector('.pm-source [data-line="8"]').textContent), /^I built the station/);
    // The two tops stand for each other: at the very top of the reading pane
    // the source shows its own top, the front matter and the title, which
    // carry no marker, included.
    await settled();
    assert.equal(await reader.execute(() => document.querySelector(".pm-source").scrollTop), 0);
    assert.equal(await reader.execute(() => pmSource.sourceTopLine()), 1);
    await reader.screenshot("source-split");
  });

  test("halfway between blocks on lines 10 and 20 the source shows line 15 at its top", async () => {
    await open("steps.md", () => document.querySelector("[data-testid=doc] h1")?.textContent === "Steps");
    await reader.waitFor(() => document.querySelector('.pm-source [data-line="200"]'), { what: "the source" });
    await settled();
    const blocks = new Map(await reader.execute(() => pmSource.readerBlocks()));
    assert.ok(blocks.has(10) && blocks.has(20), `blocks at ${[...blocks.keys()].slice(0, 4)}`);
    const halfway = (blocks.get(10) + blocks.get(20)) / 2;
    await reader.execute((y) => (document.querySelector(".pm-reader").scrollTop = y), Math.round(halfway));
    await reader.waitFor(() => Math.abs(document.querySelector(".pm-source").scrollTop - pmSource.sourceLineTop(15)) <= 1.5, {
      what: "the source at line 15",
    });
    assert.equal(await reader.execute(() => pmSource.sourceTopLine()), 15);
  });

  test("scrolling the source moves the reading pane, whose own scroll event does not move the source back", async () => {
    await settled();
    // To the source's end, among the link definitions: past the last marked
    // block, which starts inside the reading pane's last screen, so the
    // reading pane stops at its own end, and an echo from there would pull
    // the source back up to a line above that block.
    const bottom = await reader.execute(() => {
      const s = document.querySelector(".pm-source");
      s.scrollTop = s.scrollHeight;
      return s.scrollTop;
    });
    await reader.waitFor(() => {
      const r = document.querySelector(".pm-reader");
      return r.scrollTop > 0 && r.scrollTop >= r.scrollHeight - r.clientHeight - 1;
    }, { what: "the reading pane at its end" });
    // An echo would have put the source above the last block's line.
    const [lastLine] = (await reader.execute(() => pmSource.readerBlocks())).at(-1);
    assert.ok((await reader.execute((n) => pmSource.sourceLineTop(n), lastLine)) < bottom - 100);
    await settled();
    assert.equal((await reader.execute(scrollOf)).source, bottom);

    // And back the other way: the reading pane leads, the source follows.
    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 600));
    await reader.waitFor(sourceFollowsReader, { what: "the source between the blocks around the reader's top" });

    // The source's first line brings the reading pane to its very top, title and all.
    await settled();
    await reader.execute(() => (document.querySelector(".pm-source").scrollTop = 0));
    await reader.waitFor(() => document.querySelector(".pm-reader").scrollTop === 0, { what: "the reading pane at its top" });
    await settled();
    assert.deepEqual(await reader.execute(scrollOf), { reader: 0, source: 0 });
  });

  test("switching off and on starts afresh: the source lines up with where the reader now is", async () => {
    await reader.execute(toggleSource);
    await reader.waitFor(() => !document.querySelector(".pm-source"), { what: "the source gone" });
    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 1500));
    await reader.execute(toggleSource);
    await reader.waitFor(sourceFollowsReader, { what: "the source lined up again" });
  });

  test("a data file opens with the source at its top and leaves the sync inert", async () => {
    assert.ok((await reader.execute(scrollOf)).source > 0, "the source was scrolled down in the last document");
    await open("long.json", () => document.querySelector("[data-testid=doc] .pm-data, [data-testid=doc] pre"));
    await reader.waitFor(() => document.querySelector('.pm-source [data-line="302"]'), { what: "the source" });
    assert.equal((await reader.execute(scrollOf)).source, 0);
    await settled();
    assert.equal(await reader.execute(() => document.querySelectorAll(".pm-reader [data-source-line]").length), 0);
    await reader.execute(() => (document.querySelector(".pm-source").scrollTop = 800));
    await settled();
    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 300));
    await settled();
    const at = await reader.execute(scrollOf);
    assert.equal(at.source, 800);
    assert.equal(at.reader, 300);
  });

  test("the switch survives a restart", async () => {
    await reader.close();
    reader = await launchReader({ folder: root, home });
    await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree", timeout: 30000 });
    await open("index.md", () => document.querySelector(".pm-source .pm-source__line"));
    assert.equal(await reader.execute(() => document.querySelector('[aria-label="Toggle markdown source"]').getAttribute("aria-pressed")), "true");
  });
});
