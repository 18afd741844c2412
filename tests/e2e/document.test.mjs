// The document view in the real engine, on a copy of samples/ with a few
// extra files: links of every kind, the out-of-folder dialog, history with
// offsets, the changed banner, the outline, zoom anchoring and dropped files.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { appendFileSync, cpSync, mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { BINARY, SAMPLES, launchReader } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const filler = (n) => Array.from({ length: n }, (_, i) => `Paragraph ${i + 1} of filler, long enough to wrap once or twice in the reading column so that the page scrolls.`).join("\n\n");

// base/notes is the root; base/outside and base/elsewhere lie beside it.
function makeFolders() {
  const base = realpathSync(mkdtempSync(join(tmpdir(), "pm-doc-")));
  const root = join(base, "notes");
  cpSync(SAMPLES, root, { recursive: true });
  writeFileSync(
    join(root, "links.md"),
    [
      "# Link checks",
      "",
      '[to the end](links.md#the-end) · [lessons](hardware.md#lessons-learned) · [a picture](attachments/wiring.svg) · [outside](../outside/target.md#part) · [spaced](my%20notes.md) · <a href="100%zz.txt">broken escape</a>',
      "",
      filler(40),
      "",
      "## The end",
      "",
      "Last words.",
      "",
      filler(20),
      "",
    ].join("\n"),
  );
  writeFileSync(join(root, "my notes.md"), "# Spaced name\n");
  writeFileSync(join(root, "bare-front.md"), "---\njust a line\n---\n\n# Body heading\n");
  mkdirSync(join(base, "outside"));
  writeFileSync(join(base, "outside", "target.md"), "# Outside\n");
  mkdirSync(join(base, "elsewhere"));
  writeFileSync(join(base, "elsewhere", "dropped.md"), "# Dropped\n");
  return { base, root };
}

// Page-side helpers, passed to reader.execute as functions.
const pane = () => document.querySelector(".pm-reader");
const docName = () => document.querySelector(".pm-statusbar__name")?.getAttribute("title");
const clickLink = (text) => {
  const a = [...document.querySelectorAll(".pm-doc a")].find((el) => el.textContent === text);
  a.click();
  return Boolean(a);
};
const clickRow = (name) => {
  const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === name);
  row.click();
  return Boolean(row);
};
const press = (label) => document.querySelector(`[aria-label="${label}"]`).click();
// Distance from the pane's top edge to the element's top edge.
const gap = (id) => document.getElementById(id).getBoundingClientRect().top - document.querySelector(".pm-reader").getBoundingClientRect().top;

// Processes started by "Open … in a new window" or a drop, found by their one argument.
function readersOn(path) {
  try {
    return execFileSync("pgrep", ["-f", "-x", `${BINARY} ${path}`], { encoding: "utf8" }).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
}
async function waitForReaderOn(path) {
  for (let i = 0; i < 50; i++) {
    const pids = readersOn(path);
    if (pids.length) return pids;
    await sleep(100);
  }
  return [];
}
// Each is killed at once, so that its window hides nothing in later screenshots.
const killAll = (pids) => pids.forEach((pid) => process.kill(Number(pid)));

describe("document view on a copy of samples/", () => {
  let reader;
  let base;
  let root;

  // Opens a document from its row and waits for its first heading, then for
  // the frame in which the load completes.
  const open = async (name, heading) => {
    await reader.execute(clickRow, name);
    await reader.waitFor((h) => document.querySelector("[data-testid=doc] h1")?.textContent === h, { what: `${name} rendered` }, heading);
    await reader.waitFor(() => !document.querySelector(".pm-doc[aria-busy]"), { what: `the whole of ${name}` });
    await reader.steady(() => document.querySelector(".pm-reader").scrollTop, { frames: 3, what: `${name}'s place` });
  };
  const note = () => reader.execute(() => document.querySelector(".pm-statusbar__note")?.textContent ?? null);

  before(async () => {
    ({ base, root } = makeFolders());
    reader = await launchReader({ folder: root });
    await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree" });
  });
  after(async () => {
    await reader?.close();
    if (base) rmSync(base, { recursive: true, force: true });
  });

  test("a link with a fragment lands its target 12 px below the top, also while pictures above it load", async () => {
    await open("index.md", "Welcome to the notebook");
    assert.equal(await reader.execute(() => document.querySelector(".pm-doc__frontmatter")?.textContent), "Balcony Weather Station — Project Notebook");
    await open("links.md", "Link checks");
    await reader.execute(clickLink, "lessons");
    await reader.waitFor(() => document.getElementById("lessons-learned"), { what: "hardware.md with its heading" });
    // Both pictures above the heading arrive as data URLs after the text.
    await reader.waitFor(() => document.querySelectorAll("img.pm-img").length === 2 && [...document.querySelectorAll("img.pm-img")].every((i) => i.complete), {
      what: "the pictures",
    });
    const placed = await reader.steady(gap, { what: "the heading's place" }, "lessons-learned");
    assert.ok(Math.abs(placed - 12) <= 1, `heading ${placed} px below the top`);
    await reader.screenshot("document-view");

    // A link into the current document scrolls there without a new load.
    await open("links.md", "Link checks");
    await reader.execute(clickLink, "to the end");
    await reader.waitFor(() => document.querySelector(".pm-reader").scrollTop > 0, { what: "the scroll" });
    assert.ok(Math.abs((await reader.execute(gap, "the-end")) - 12) <= 1);
  });

  test("links the reader can't open: a picture raises a note, a link out of the folder asks first", async () => {
    await open("links.md", "Link checks");
    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 0));
    await reader.execute(clickLink, "a picture");
    await reader.waitFor(() => document.querySelector(".pm-statusbar__note"), { what: "the note" });
    assert.equal(await note(), `Can't open "attachments/wiring.svg" in the reader (not a markdown file).`);
    assert.equal(await reader.execute(docName), "links.md");

    // Not validly encoded: the link is taken as written.
    await reader.execute(clickLink, "broken escape");
    await reader.waitFor(() => document.querySelector(".pm-statusbar__note")?.textContent.includes('"100%zz.txt"'), { what: "the raw name" });

    const recentsBefore = (await reader.invoke("recent_list", {})).value;
    await reader.execute(clickLink, "outside");
    await reader.waitFor(() => document.querySelector(".pm-jaildlg"), { what: "the dialog" });
    const dialog = await reader.execute(() => ({
      label: document.querySelector(".pm-modal").getAttribute("aria-label"),
      title: document.querySelector(".pm-jaildlg .pm-modal__title").textContent,
      body: document.querySelector(".pm-jaildlg__body p").textContent,
      rows: [...document.querySelectorAll(".pm-jaildlg__paths dt, .pm-jaildlg__paths dd")].map((e) => e.textContent),
      buttons: [...document.querySelectorAll(".pm-jaildlg__actions button")].map((b) => b.textContent),
    }));
    assert.deepEqual(dialog, {
      label: "Link outside folder",
      title: "This link is outside the open folder",
      body: "../outside/target.md resolves outside the folder this window is confined to, so it can't open here. Open it in a new window?",
      rows: ["Target", join(base, "outside", "target.md"), "Higher folder", base],
      buttons: ["Open target in a new window", "Open a higher folder in a new window", "Cancel"],
    });
    await reader.screenshot("document-outside-dialog");

    // Escape and the scrim cancel.
    await reader.execute(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    await reader.waitFor(() => !document.querySelector(".pm-jaildlg"), { what: "Escape to close" });
    await reader.execute(clickLink, "outside");
    await reader.waitFor(() => document.querySelector(".pm-jaildlg"), { what: "the dialog again" });
    await reader.execute(() => document.querySelector(".pm-modal").dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    await reader.waitFor(() => !document.querySelector(".pm-jaildlg"), { what: "the scrim to close" });

    await reader.execute(clickLink, "outside");
    await reader.waitFor(() => document.querySelector(".pm-jaildlg"), { what: "the dialog a third time" });
    const target = join(base, "outside", "target.md");
    await reader.execute(() => document.querySelector(".pm-jaildlg__actions .pm-btn--primary").click());
    const pids = await waitForReaderOn(target);
    killAll(pids);
    assert.equal(pids.length, 1, `a new reader runs on the target (${await note()}; ${execFileSync("ps", ["-eo", "args"], { encoding: "utf8" }).split("\n").filter((l) => l.includes("parchlet")).join(" / ")})`);
    assert.equal(await reader.execute(() => document.querySelector(".pm-jaildlg")), null);
    assert.equal(await reader.execute(docName), "links.md");
    assert.deepEqual((await reader.invoke("recent_list", {})).value, recentsBefore);
  });

  test("a percent-escaped link opens the document with the decoded name", async () => {
    await open("links.md", "Link checks");
    await reader.execute(clickLink, "spaced");
    await reader.waitFor(() => document.querySelector(".pm-statusbar__name")?.getAttribute("title") === "my notes.md", { what: "my notes.md" });
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Spaced name", { what: "its heading" });
  });

  test("history: Back restores the offset, an outline jump steps back smoothly, the current row scrolls to the top", async () => {
    await open("links.md", "Link checks");
    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 400));
    await reader.execute(clickLink, "spaced");
    await reader.waitFor(() => document.querySelector(".pm-statusbar__name")?.getAttribute("title") === "my notes.md", { what: "my notes.md" });
    await reader.execute(press, "Back (Alt+Left / mouse back)");
    await reader.waitFor(() => document.querySelector(".pm-statusbar__name")?.getAttribute("title") === "links.md" && document.querySelector(".pm-reader").scrollTop === 400, {
      what: "links.md at 400",
    });

    // Pictures above the place come in after the text; the place holds.
    await open("hardware.md", "Hardware");
    await reader.waitFor(() => [...document.querySelectorAll("img.pm-img")].filter((i) => i.complete).length === 2, { what: "the pictures" });
    await reader.execute(() => {
      const p = document.querySelector(".pm-reader");
      p.scrollTop += document.getElementById("lessons-learned").getBoundingClientRect().top - p.getBoundingClientRect().top;
    });
    await reader.execute(clickLink, "flashing steps");
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "First boot", { what: "first-boot.md" });
    await reader.execute(press, "Back (Alt+Left / mouse back)");
    await reader.waitFor(() => document.getElementById("lessons-learned") && document.querySelectorAll("img.pm-img").length === 2, { what: "hardware.md again" });
    assert.ok(Math.abs(await reader.steady(gap, { what: "the heading's place" }, "lessons-learned")) <= 1, "back at the heading");

    await open("long-read.md", "A Season on the Balcony");
    await reader.waitFor(() => !document.querySelector(".pm-doc[aria-busy]"), { what: "the whole of long-read.md" });
    await reader.execute(() => [...document.querySelectorAll(".pm-outline__item")].find((b) => b.textContent === "Things I got wrong").click());
    // Where the smooth scroll comes to rest, once it is under way.
    await reader.waitFor(() => document.querySelector(".pm-reader").scrollTop > 1000, { what: "the outline's jump under way" });
    const outlineTarget = await reader.steady(() => {
      const heading = document.getElementById("things-i-got-wrong");
      const p = document.querySelector(".pm-reader");
      return { top: p.scrollTop, gap: heading.getBoundingClientRect().top - p.getBoundingClientRect().top };
    }, { what: "the outline's jump" });
    assert.ok(outlineTarget.top > 1000, `outline jump to ${outlineTarget.top}`);
    assert.ok(Math.abs(outlineTarget.gap - 12) <= 1, `heading ${outlineTarget.gap} px below the top`);
    // A smooth scroll leaves the offset in place when the call returns; an
    // instant one has already moved it. Frame timing plays no part.
    const backAt = await reader.execute(() => {
      document.querySelector('[aria-label="Back (Alt+Left / mouse back)"]').click();
      return document.querySelector(".pm-reader").scrollTop;
    });
    assert.equal(backAt, outlineTarget.top, "Back within the document scrolls smoothly");
    await reader.waitFor(() => document.querySelector(".pm-reader").scrollTop === 0, { what: "back at the top" });

    // The current document's row: to the top at once, with an entry to come back by.
    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 900));
    const rowAt = await reader.execute((name) => {
      [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === name).click();
      return document.querySelector(".pm-reader").scrollTop;
    }, "long-read.md");
    assert.equal(rowAt, 0);
    await reader.execute(press, "Back (Alt+Left / mouse back)");
    await reader.waitFor(() => document.querySelector(".pm-reader").scrollTop === 900, { what: "900 again" });
  });

  test("the outline follows scrolling and text zoom keeps the reading place", async () => {
    await open("long-read.md", "A Season on the Balcony");
    const first = await reader.execute(() => ({
      title: document.querySelector(".pm-outline__title").textContent,
      count: document.querySelectorAll(".pm-outline__item").length,
      levels: [...new Set([...document.querySelectorAll(".pm-outline__item")].map((b) => b.className.match(/lvl-(\d)/)[1]))].sort(),
    }));
    assert.deepEqual(first, { title: "On this page", count: 50, levels: ["1", "2", "3", "4"] });
    for (const [id, text] of [
      ["a-visitor", "A visitor"],
      ["solar-power", "Solar power"],
    ]) {
      await reader.execute((i) => {
        const p = document.querySelector(".pm-reader");
        p.scrollTop += document.getElementById(i).getBoundingClientRect().top - p.getBoundingClientRect().top - 40;
      }, id);
      await reader.waitFor((t) => document.querySelector(".pm-outline__item.is-active")?.textContent === t, { what: `${text} active` }, text);
    }
    // The rail keeps the active entry, far down a long outline, in view.
    const inRail = await reader.execute(() => {
      const rail = document.querySelector(".pm-rail").getBoundingClientRect();
      const item = document.querySelector(".pm-outline__item.is-active").getBoundingClientRect();
      return item.top >= rail.top && item.bottom <= rail.bottom;
    });
    assert.ok(inRail, "the active entry is visible in the rail");

    // The first block whose bottom is below the pane's top stays put.
    const mark = await reader.execute(() => {
      const p = document.querySelector(".pm-reader");
      p.scrollTop = Math.round(p.scrollHeight / 2);
      const top = p.getBoundingClientRect().top;
      // The document's blocks sit in the renderer's unit boxes.
      const el = [...document.querySelectorAll(".pm-doc > .pm-unit > *")].find((c) => c.getBoundingClientRect().bottom > top);
      el.setAttribute("data-zoom-mark", "");
      return el.getBoundingClientRect().top - top;
    });
    for (const face of ["110%", "120%", "130%"]) {
      await reader.execute(press, "Zoom in");
      await reader.waitFor((f) => document.querySelector(".pm-btn--zoom").textContent === f, { what: face }, face);
    }
    const after = await reader.steady(() => {
      const p = document.querySelector(".pm-reader");
      return {
        zoom: document.querySelector(".pm-btn--zoom").textContent,
        top: document.querySelector("[data-zoom-mark]").getBoundingClientRect().top - p.getBoundingClientRect().top,
      };
    });
    assert.equal(after.zoom, "130%");
    assert.ok(Math.abs(after.top - mark) <= 2, `paragraph moved from ${mark} to ${after.top}`);
    await reader.execute(press, "Reset zoom");
  });

  test("a changed file shows the banner; Reload keeps the place, Dismiss hides it, switching documents hides it", async () => {
    await open("long-read.md", "A Season on the Balcony");
    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 1200));
    const banner = () => document.querySelector(".pm-changed");
    appendFileSync(join(root, "long-read.md"), "\nA line written elsewhere.\n");
    await reader.waitFor(banner, { what: "the banner" });
    assert.equal(
      await reader.execute(() => [...document.querySelector(".pm-changed").childNodes].map((n) => n.textContent).join("|")),
      "This file changed on disk.|Reload|Dismiss",
    );
    await reader.screenshot("document-changed-banner");
    await reader.execute(() => [...document.querySelectorAll(".pm-changed button")].find((b) => b.textContent === "Reload").click());
    await reader.waitFor(() => document.querySelector(".pm-doc").textContent.includes("A line written elsewhere."), { what: "the new text" });
    assert.equal(await reader.execute(banner), null);
    assert.equal(await reader.steady(() => document.querySelector(".pm-reader").scrollTop, { what: "the place after the reload" }), 1200);

    appendFileSync(join(root, "long-read.md"), "\nA second line.\n");
    await reader.waitFor(banner, { what: "the banner again" });
    await reader.execute(() => [...document.querySelectorAll(".pm-changed button")].find((b) => b.textContent === "Dismiss").click());
    assert.equal(await reader.execute(banner), null);
    assert.equal(await reader.execute(() => document.querySelector(".pm-doc").textContent.includes("A second line.")), false);

    appendFileSync(join(root, "long-read.md"), "\nA third line.\n");
    await reader.waitFor(banner, { what: "the banner a third time" });
    await open("hardware.md", "Hardware");
    assert.equal(await reader.execute(banner), null);
  });

  test("document kinds: a front matter without keys stays in the text; dropped data and text files open as data and text", async () => {
    await open("bare-front.md", "Body heading");
    const bare = await reader.execute(() => ({
      title: document.querySelector(".pm-doc__frontmatter"),
      text: document.querySelector(".pm-doc").textContent,
    }));
    assert.equal(bare.title, null);
    assert.match(bare.text, /just a line/);

    const elsewhere = join(base, "elsewhere", "dropped.md");
    await reader.execute((paths) => window.__PM_HOST__.__drop(paths), [join(root, "data", "sensors.yaml"), elsewhere]);
    await reader.waitFor(() => document.querySelector(".pm-doc > .pm-dataview"), { what: "the data view" });
    assert.equal(await reader.execute(docName), "data/sensors.yaml");
    const pids = await waitForReaderOn(elsewhere);
    killAll(pids);
    assert.equal(pids.length, 1, "the second drop went to a new reader");

    await reader.execute((paths) => window.__PM_HOST__.__drop(paths), [join(root, "data", "field-notes.txt")]);
    await reader.waitFor(() => document.querySelector(".pm-doc > pre.pm-doc__txt"), { what: "the text file" });

    await reader.execute((paths) => window.__PM_HOST__.__drop(paths), [join(root, "gone.md.missing")]);
    await reader.waitFor(() => document.querySelector(".pm-statusbar__note")?.textContent.startsWith("Couldn't open the dropped file: "), {
      what: "the drop failure",
    });
  });
});
