// The reader's folder failing under it: a subfolder it may not read, and the
// root itself renamed or deleted while the reader runs.
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, mkdtempSync, realpathSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { BINARY, launchReader } from "./harness.mjs";

const quoted = (s) => `'${s.replaceAll("'", `'\\''`)}'`;

function makeNotes(parent) {
  const root = join(parent, "notes");
  mkdirSync(join(root, "guides"), { recursive: true });
  writeFileSync(join(root, "index.md"), "# Index\n\nThe needle is here.\n");
  writeFileSync(join(root, "second.md"), "# Second\n");
  writeFileSync(join(root, "guides", "setup.md"), "# Setup\n\nAnother needle.\n");
  return root;
}

const treeNames = () => [...document.querySelectorAll(".pm-tree .pm-tree__name")].map((e) => e.textContent);
const noteText = () => document.querySelector(".pm-statusbar__note, .pm-start__note")?.textContent ?? null;
const heading = () => document.querySelector("[data-testid=doc] h1")?.textContent ?? null;
const clickRow = (name) => {
  const row = [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === name);
  row?.click();
  return Boolean(row);
};

describe("a subfolder the reader may not read", () => {
  let work;
  let reader;
  before(async () => {
    work = realpathSync(mkdtempSync(join(tmpdir(), "pm-e2e-unreadable-")));
    const root = makeNotes(work);
    mkdirSync(join(root, "lost+found"));
    writeFileSync(join(root, "lost+found", "hidden.md"), "# Hidden needle\n");
    chmodSync(join(root, "lost+found"), 0o000);
    // Root reads every folder; the reader then runs without those rights,
    // as any user's reader would.
    let binary = BINARY;
    if (process.getuid?.() === 0) {
      binary = join(work, "reader.sh");
      const caps = "-dac_override,-dac_read_search";
      writeFileSync(binary, `#!/bin/sh\nexec setpriv --inh-caps=${caps} --bounding-set=${caps} ${quoted(BINARY)} "$@"\n`, { mode: 0o755 });
    }
    reader = await launchReader({ folder: join(root, "index.md"), binary });
  });
  after(async () => {
    await reader?.close();
    if (work) {
      chmodSync(join(work, "notes", "lost+found"), 0o755);
      rmSync(work, { recursive: true, force: true });
    }
  });

  test("lists the rest, says once which folder could not be read, and searches the rest", async () => {
    await reader.waitFor((n) => (document.querySelector(".pm-statusbar__note")?.textContent ?? "") === n, { what: "the note" },
      'Could not read the folder "lost+found".');
    assert.deepEqual(await reader.execute(treeNames), ["guides", "index.md", "second.md"]);
    await reader.screenshot("root-faults-unreadable-folder");
    const found = await reader.invoke("fs_search", { query: "needle", includeData: false });
    assert.ok(found.ok, found.error);
    assert.deepEqual(found.value.map((r) => r.rel), ["guides/setup.md", "index.md"]);
  });
});

// A reader on its own folder, showing index.md.
function readerOnNotes() {
  const self = { work: null, root: null, reader: null };
  before(async () => {
    self.work = realpathSync(mkdtempSync(join(tmpdir(), "pm-e2e-root-gone-")));
    self.root = makeNotes(self.work);
    self.reader = await launchReader({ folder: join(self.root, "index.md") });
    await self.reader.waitFor((h) => document.querySelector("[data-testid=doc] h1")?.textContent === h, { what: "index.md" }, "Index");
  });
  after(async () => {
    await self.reader?.close();
    if (self.work) rmSync(self.work, { recursive: true, force: true });
  });
  return self;
}

const NOTICE = "The folder was moved or deleted.Close folder";

describe("the root renamed under a running reader", () => {
  const at = readerOnNotes();
  test("the notice offers to close the folder, and the folder still reads where it went", async () => {
    const { reader, root, work } = at;
    renameSync(root, join(work, "archived"));
    // A folder put at the old path is never read from.
    mkdirSync(root);
    writeFileSync(join(root, "second.md"), "# Impostor\n");
    writeFileSync(join(root, "impostor.md"), "# Impostor\n");
    await reader.waitFor((n) => document.querySelector(".pm-statusbar__note")?.textContent === n, { what: "the notice" }, NOTICE);
    await reader.execute(clickRow, "second.md");
    await reader.waitFor((h) => document.querySelector("[data-testid=doc] h1")?.textContent === h, { what: "second.md, as it was" }, "Second");
    assert.deepEqual(await reader.execute(treeNames), ["guides", "index.md", "second.md"]);
    await reader.screenshot("root-faults-root-renamed");
  });
});

describe("the root deleted under a running reader", () => {
  const at = readerOnNotes();
  test("the notice offers to close the folder, and closing it leaves the start page", async () => {
    const { reader, root } = at;
    rmSync(root, { recursive: true, force: true });
    await reader.waitFor((n) => document.querySelector(".pm-statusbar__note")?.textContent === n, { what: "the notice" }, NOTICE);
    await reader.waitFor(() => document.querySelectorAll(".pm-tree .pm-tree__name").length === 0, { what: "the emptied tree" });
    await reader.screenshot("root-faults-root-deleted");
    await reader.execute(() => document.querySelector(".pm-note__action").click());
    await reader.waitFor(() => document.querySelector(".pm-start") && document.querySelector(".pm-nav__empty"), { what: "the start page" });
    assert.equal(await reader.execute(heading), null);
    assert.equal(await reader.execute(noteText), null);
  });
});
