// A recent folder that no longer exists: choosing it on the start page names
// it in a note and sets no root (never its parent); the note offers to forget
// the entry, which leaves recents.json without it.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { launchReader, makeHome, removeHome } from "./harness.mjs";

test("a recent folder that is gone is named, opens nothing and can be forgotten", async () => {
  const home = makeHome();
  const work = realpathSync(mkdtempSync(join(tmpdir(), "pm-stale-")));
  const gone = join(work, "Notes");
  const kept = join(work, "Kept");
  mkdirSync(kept);
  const config = join(home, ".config", "org.parchlet.parchlet-markdown");
  mkdirSync(config, { recursive: true });
  const recentsFile = join(config, "recents.json");
  const entry = (path, name) => ({ path, name, at: "" });
  writeFileSync(recentsFile, JSON.stringify({ folders: [entry(gone, "Notes"), entry(kept, "Kept")], docs: [] }, null, 2));

  const reader = await launchReader({ folder: join(work, "no-such-folder"), home });
  try {
    await reader.waitFor(() => document.querySelectorAll(".pm-start__item").length === 2, { what: "the recent folders" });
    await reader.execute((path) => [...document.querySelectorAll(".pm-start__item")].find((b) => b.title === path).click(), gone);
    const note = await reader.waitFor(() => document.querySelector(".pm-start__note")?.firstChild?.textContent, { what: "the note" });
    assert.equal(note, `Folder not found: ${gone}`);
    assert.deepEqual(await reader.invoke("get_init", {}), { ok: true, value: { root: null, initialDoc: null } });
    assert.equal(await reader.execute(() => document.querySelector(".pm-nav__empty")?.textContent), "No folder open.");
    await reader.screenshot("stale-recent-folder");

    await reader.execute(() => document.querySelector(".pm-note__action").click());
    const left = await reader.waitFor(
      () => {
        const items = [...document.querySelectorAll(".pm-start__item")].map((b) => b.title);
        return items.length === 1 && items;
      },
      { what: "the start page without the entry" },
    );
    assert.deepEqual(left, [kept]);
    assert.deepEqual(JSON.parse(readFileSync(recentsFile, "utf8")).folders, [entry(kept, "Kept")]);
  } finally {
    await reader.close();
    removeHome(home);
    rmSync(work, { recursive: true, force: true });
  }
});
