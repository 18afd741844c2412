// Callouts, hover cards and embedded notes in the real engine, on a copy of
// samples/: a folded callout opened by a click and by the find bar, a card
// for a wiki link with a heading, and an embed that follows its note on disk.
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdtempSync, readFileSync, realpathSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { SAMPLES, launchReader } from "./harness.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

async function elementId(reader, selector) {
  const found = await reader.cmd("POST", "/element", { using: "css selector", value: selector });
  return found[ELEMENT] ?? Object.values(found)[0];
}

// The real pointer, moved onto the element (or off into a corner of the window).
async function pointTo(reader, selector) {
  const origin = selector ? { [ELEMENT]: await elementId(reader, selector) } : "viewport";
  await reader.cmd("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin, x: selector ? 0 : 5, y: selector ? 0 : 5 }] }],
  });
}

async function press(reader, key) {
  await reader.cmd("POST", "/actions", { actions: [{ type: "key", id: "kb", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }] });
}

const setTheme = (theme) => document.documentElement.setAttribute("data-theme", theme);
const ESCAPE = "\uE00C";

describe("callouts, hover cards and embedded notes", () => {
  let root;
  let reader;

  before(async () => {
    root = realpathSync(mkdtempSync(join(tmpdir(), "pm-notes-in-notes-")));
    cpSync(SAMPLES, root, { recursive: true });
    reader = await launchReader({ folder: root });
    const clickRow = (kind, name) => {
      const row = [...document.querySelectorAll(`.pm-tree__${kind} .pm-tree__name`)].find((n) => n.textContent === name);
      row?.click();
      return Boolean(row);
    };
    await reader.waitFor(clickRow, { what: "the guides folder" }, "dir", "guides");
    await reader.waitFor(clickRow, { what: "the checklist in the tree" }, "file", "field-checklist.md");
    // Rendered, with its wiki links resolved against the folder's tree.
    await reader.waitFor(() => document.querySelector('[data-testid=doc]:not([aria-busy]) a[href="../hardware.md#next-time"]'), { what: "the checklist" });
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test("draws each callout with its type's colour and icon, folds and unfolds, and the find bar opens a folded one", async () => {
    const looks = await reader.execute(() =>
      [...document.querySelectorAll(".pm-doc > .pm-unit > .pm-callout")].map((c) => ({
        look: [...c.classList].find((k) => k.startsWith("pm-callout--")),
        title: c.querySelector(".pm-callout__label").textContent,
        rule: getComputedStyle(c).borderLeftColor,
        icon: getComputedStyle(c.querySelector(".pm-callout__icon")).webkitMaskImage.startsWith("url("),
      })),
    );
    assert.deepEqual(
      looks.map((l) => [l.look, l.title]),
      [
        ["pm-callout--note", "Note"],
        ["pm-callout--tip", "Tip"],
        ["pm-callout--important", "Important"],
        ["pm-callout--warning", "Warning"],
        ["pm-callout--caution", "Caution"],
        ["pm-callout--info", "Before opening the box"],
        ["pm-callout--question", "Why does the humidity jump after closing the lid?"],
        ["pm-callout--bug", "Known fault"],
        ["pm-callout--note", "Salt slurry"],
      ],
    );
    assert.ok(looks.every((l) => l.icon), "every title has its icon");
    assert.equal(new Set(looks.slice(0, 5).map((l) => l.rule)).size, 5, "GitHub's five rules differ in colour");
    assert.equal(await reader.execute(() => document.querySelector(".pm-outline")?.textContent.includes("Before opening")), false);

    const folded = () => document.querySelector("details.pm-callout--question");
    // The engine measures a folded body as if it were there; the box's own height tells.
    const state = () => {
      const d = document.querySelector("details.pm-callout--question");
      return { open: d.open, body: d.getBoundingClientRect().height > d.querySelector("summary").getBoundingClientRect().height + 40 };
    };
    assert.deepEqual(await reader.execute(state), { open: false, body: false });
    await reader.execute(() => document.querySelector("details.pm-callout--question").scrollIntoView({ block: "center" }));
    const summary = await elementId(reader, "details.pm-callout--question > summary");
    await reader.cmd("POST", `/element/${summary}/click`, {});
    await reader.waitFor(() => document.querySelector("details.pm-callout--question").open, { what: "unfolded" });
    assert.deepEqual(await reader.execute(state), { open: true, body: true });
    for (const theme of ["light", "dark"]) {
      await reader.execute(setTheme, theme);
      await reader.screenshot(`callouts-${theme}`);
    }
    await reader.execute(setTheme, "light");
    await reader.cmd("POST", `/element/${summary}/click`, {});
    await reader.waitFor(() => !document.querySelector("details.pm-callout--question").open, { what: "folded again" });
    assert.ok(await reader.execute(folded));

    await reader.execute(() => document.querySelector('[aria-label="Find in document (Ctrl+F)"]').click());
    const input = await elementId(reader, ".pm-search__input");
    await reader.cmd("POST", `/element/${input}/value`, { text: "desiccant" });
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent === "1/1", { what: "the match inside the folded callout" });
    assert.deepEqual(await reader.execute(state), { open: true, body: true });
    await reader.execute(() => document.querySelector('[aria-label="Close search"]').click());
  });

  test("resting on a wiki link with a heading shows that section in a card; Escape closes it and the history stays", async () => {
    const back = () => document.querySelector('[aria-label^="Back"]').disabled;
    const before = await reader.execute(back);
    await reader.execute(() => document.querySelector(".pm-reader").scrollTo(0, 0));
    await pointTo(reader, '.pm-doc a[href="../hardware.md#next-time"]');
    await reader.waitFor(() => document.querySelector(".pm-hovercard h2")?.textContent === "Next time", { what: "the card with the section" });
    const card = await reader.execute(() => {
      const c = document.querySelector(".pm-hovercard");
      return {
        name: c.querySelector(".pm-hovercard__name").textContent,
        headings: [...c.querySelectorAll("h1, h2, h3")].map((h) => h.textContent),
        ids: c.querySelectorAll("[id]").length,
        scrolls: getComputedStyle(c).overflowY,
      };
    });
    assert.deepEqual(card, { name: "hardware.md", headings: ["Next time"], ids: 0, scrolls: "auto" });
    for (const theme of ["light", "dark"]) {
      await reader.execute(setTheme, theme);
      await reader.screenshot(`hover-card-${theme}`);
    }
    await reader.execute(setTheme, "light");
    await press(reader, ESCAPE);
    await reader.waitFor(() => !document.querySelector(".pm-hovercard"), { what: "the card closed" });
    assert.equal(await reader.execute(back), before);
    assert.equal(await reader.execute(() => document.querySelector(".pm-statusbar__name").getAttribute("title")), "guides/field-checklist.md");
    await pointTo(reader, null);
  });

  test("an embedded section follows its note on disk, saved in place and saved by rename", async () => {
    const embed = () => {
      const box = document.querySelector("div.pm-embed");
      const text = box?.querySelector(".pm-note-preview")?.textContent ?? "";
      return { name: box?.querySelector(".pm-embed__name")?.textContent, heading: box?.querySelector("h2")?.textContent, text };
    };
    await reader.waitFor(() => document.querySelector("div.pm-embed .pm-note-preview h2"), { what: "the embed" });
    const shown = await reader.execute(embed);
    assert.equal(shown.name, "calibration › Humidity");
    assert.equal(shown.heading, "Humidity");
    assert.match(shown.text, /salt test/);
    assert.doesNotMatch(shown.text, /Pressure needs no offset/);
    assert.equal(
      await reader.execute(() => document.querySelector(".pm-doc > .pm-unit .pm-wikilink--unresolved")?.textContent),
      "Rain gauge build",
    );
    await reader.execute(() => document.querySelector("div.pm-embed").scrollIntoView({ block: "center" }));
    for (const theme of ["light", "dark"]) {
      await reader.execute(setTheme, theme);
      await reader.screenshot(`embed-${theme}`);
    }
    await reader.execute(setTheme, "light");

    const guide = join(root, "guides/calibration.md");
    const text = readFileSync(guide, "utf8");
    writeFileSync(guide, text.replace("My sensor settled at 77.2 %", "My sensor settled at 76.4 %"));
    await reader.waitFor(() => document.querySelector("div.pm-embed .pm-note-preview")?.textContent.includes("76.4 %"), { what: "the in-place save" });
    writeFileSync(`${guide}.tmp`, text.replace("My sensor settled at 77.2 %", "My sensor settled at 75.9 %"));
    renameSync(`${guide}.tmp`, guide);
    await reader.waitFor(() => document.querySelector("div.pm-embed .pm-note-preview")?.textContent.includes("75.9 %"), { what: "the save by rename" });
    // The open document itself did not change: no banner.
    assert.equal(await reader.execute(() => document.querySelector(".pm-changed")), null);
    await reader.screenshot("embed-refreshed");
  });
});

describe("printing a note with folded callouts and an embed", () => {
  let root;
  let reader;
  let pdf;
  before(async () => {
    root = realpathSync(mkdtempSync(join(tmpdir(), "pm-notes-print-")));
    cpSync(join(SAMPLES, "guides"), join(root, "guides"), { recursive: true });
    pdf = join(root, "printed.pdf");
    reader = await launchReader({ folder: join(root, "guides/field-checklist.md"), env: { PM_PRINT_TO_PDF: pdf } });
    await reader.waitFor(() => document.querySelector("div.pm-embed .pm-note-preview h2"), { what: "the checklist with its embed" });
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test("prints folded callouts open and the embedded section in place", async () => {
    const main = await reader.cmd("GET", "/window");
    await reader.cmd("POST", "/actions", {
      actions: [{ type: "key", id: "kb", actions: [{ type: "keyDown", value: "\uE009" }, { type: "keyDown", value: "p" }, { type: "keyUp", value: "p" }, { type: "keyUp", value: "\uE009" }] }],
    });
    let print;
    for (let i = 0; i < 100 && !print; i++) {
      print = (await reader.cmd("GET", "/window/handles")).find((h) => h !== main);
      if (!print) await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(print, "the print window opened");
    await reader.switchTo(print);
    await reader.waitFor(() => document.querySelector(".pm-print div.pm-embed .pm-note-preview h2"), { what: "the print page with the embed", timeout: 30000 });
    assert.equal(await reader.execute(() => document.querySelector("details.pm-callout--question").open), false);
    await reader.execute(() => [...document.querySelectorAll(".pm-print__bar button")].find((b) => b.textContent === "Print…").click());
    for (let i = 0; i < 600 && !existsSync(pdf); i++) await new Promise((r) => setTimeout(r, 100));
    assert.ok(existsSync(pdf), "the printed PDF");
    let text = "";
    for (let i = 0; i < 50 && !/twenty minutes later/.test(text); i++) {
      await new Promise((r) => setTimeout(r, 100));
      text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
    }
    assert.match(text, /a fresh desiccant bag helps/, "the folded callout's body");
    assert.match(text, /55 % twenty minutes later/, "the callout inside it");
    assert.match(text, /The salt test: a spoon of table salt/, "the embedded section");
    assert.doesNotMatch(text, /Pressure needs no offset/, "nothing past the section");
  });
});
