// A folder of 100,000 files in the real engine: the tree shows it, keeps the
// whole size known to assistive technology while only the rows in view have
// elements, and moves through it with the keyboard. How fast is the
// benchmark's business (bench/tree/run.mjs).
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchReader } from "./harness.mjs";

const FILES = 100_000;
const name = (i) => `note-${String(i).padStart(6, "0")}.md`;

// Real keys through WebDriver, to the element that has the focus.
async function keys(reader, ...values) {
  const actions = values.flatMap((value) => [
    { type: "keyDown", value },
    { type: "keyUp", value },
  ]);
  await reader.cmd("POST", "/actions", { actions: [{ type: "key", id: "kb", actions }] });
}
const ARROW_UP = "\uE013";
const ARROW_DOWN = "\uE015";
const HOME = "\uE011";
const END = "\uE010";
const ENTER = "\uE007";

// The focused row, and whether it lies inside the pane's scrolling box.
const focusedRow = () => {
  const button = document.activeElement;
  const li = button?.closest('[role="treeitem"]');
  if (!li) return null;
  const box = document.querySelector(".pm-nav__scroll").getBoundingClientRect();
  const at = button.getBoundingClientRect();
  return {
    name: button.querySelector(".pm-tree__name").textContent,
    level: li.getAttribute("aria-level"),
    pos: li.getAttribute("aria-posinset"),
    size: li.getAttribute("aria-setsize"),
    inView: at.top >= box.top - 1 && at.bottom <= box.bottom + 1,
  };
};

// A page script that answers the focused row once it is the one named.
const focusedOn = (want) => `const row = (${focusedRow})(); return row && row.name === ${JSON.stringify(want)} && row;`;

describe("a folder of 100,000 files", () => {
  let reader;
  let root;
  before(async () => {
    root = realpathSync(mkdtempSync(join(tmpdir(), "pm-large-folder-")));
    mkdirSync(join(root, "many"));
    for (let i = 0; i < FILES; i++) writeFileSync(join(root, "many", name(i)), `# Note ${i}\n`);
    writeFileSync(join(root, "index.md"), "# Index\n\nFar down: [the note](many/note-077777.md).\n");
    reader = await launchReader({ folder: join(root, "index.md") });
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Index", { what: "index.md", timeout: 60000 });
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test("expands with only the rows in view on the page, each telling the whole folder's size", async () => {
    await reader.execute(() => document.querySelector(".pm-tree__dir").click());
    await reader.waitFor(() => [...document.querySelectorAll(".pm-tree__name")].some((e) => e.textContent === "note-000000.md"), {
      what: "the folder's first rows",
      timeout: 30000,
    });
    const shape = await reader.execute(() => {
      const items = [...document.querySelectorAll('[role="treeitem"]')];
      const first = items.find((li) => li.textContent === "note-000000.md");
      const tree = document.querySelector('[role="tree"]');
      return {
        elements: items.length,
        first: ["aria-level", "aria-posinset", "aria-setsize"].map((a) => first.getAttribute(a)),
        folder: [items[0].getAttribute("aria-expanded"), items[0].textContent],
        // The list is as tall as all its rows, so the scroll bar spans the folder.
        rowsTall: Math.round(tree.getBoundingClientRect().height / first.getBoundingClientRect().height),
      };
    });
    assert.ok(shape.elements < 200, `${shape.elements} row elements`);
    assert.deepEqual(shape.first, ["2", "1", String(FILES)]);
    assert.deepEqual(shape.folder, ["true", "▾many"]);
    assert.equal(shape.rowsTall, FILES + 2);
    await reader.screenshot("large-folder-expanded");
  });

  test("arrows, Home, End and typed letters move through it, scrolling the focused row into view", async () => {
    await reader.execute(() => document.querySelector(".pm-tree__dir").focus());
    await keys(reader, END);
    assert.deepEqual(await reader.waitFor(focusedOn("index.md"), { what: "End" }), {
      name: "index.md",
      level: "1",
      pos: "2",
      size: "2",
      inView: true,
    });
    await keys(reader, ARROW_UP);
    const last = await reader.waitFor(focusedOn(name(FILES - 1)), { what: "the folder's last file" });
    assert.deepEqual(last, { name: name(FILES - 1), level: "2", pos: String(FILES), size: String(FILES), inView: true });
    await reader.screenshot("large-folder-end");

    await keys(reader, HOME, ARROW_DOWN);
    await reader.waitFor(focusedOn(name(0)), { what: "the first file" });
    // Typed quickly, the letters make one prefix.
    await keys(reader, ..."note-0654");
    const typed = await reader.waitFor(focusedOn(name(65400)), { what: "type-ahead" });
    assert.equal(typed.inView, true);
    await keys(reader, ENTER);
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Note 65400", { what: "the typed note opened" });
    assert.equal(await reader.execute(() => document.querySelector(".pm-tree__file.is-active")?.closest("[aria-selected]")?.getAttribute("aria-selected")), "true");
  });

  test("a document opened by a link has its row scrolled into view", async () => {
    // The focus is still on the typed note's row; index.md is the tree's last row.
    await keys(reader, END, ENTER);
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Index", { what: "index.md again" });
    await reader.execute(() => (document.querySelector(".pm-nav__scroll").scrollTop = 0));
    await reader.execute(() => [...document.querySelectorAll(".pm-doc a")].find((a) => a.textContent === "the note").click());
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Note 77777", { what: "the linked note" });
    const row = await reader.waitFor(
      () => {
        const active = document.querySelector(".pm-tree__file.is-active");
        if (!active) return null;
        const box = document.querySelector(".pm-nav__scroll").getBoundingClientRect();
        const at = active.getBoundingClientRect();
        return at.top >= box.top - 1 && at.bottom <= box.bottom + 1 && active.textContent;
      },
      { what: "the linked note's row in view" },
    );
    assert.equal(row, name(77777));
    await reader.screenshot("large-folder-linked-row");
  });
});
