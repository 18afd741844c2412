// Quitting while the folder under watch keeps changing: the watcher threads
// stop before anything they report into is gone, so the reader exits cleanly
// every time, however busy its watchers are at that moment.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { mkdir, rename, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { BINARY, launchReader } from "./harness.mjs";

const ROUNDS = 10;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const quoted = (text) => `'${text.replaceAll("'", "'\\''")}'`;

// A folder of many entries, kept outside the root: each time it is moved in,
// the watcher walks it and reports every entry, so its thread is busy most
// of the time.
function makeCrowd(dir) {
  for (let i = 0; i < 100; i++) {
    mkdirSync(join(dir, `s${i}`), { recursive: true });
    for (let j = 0; j < 10; j++) writeFileSync(join(dir, `s${i}`, `n${j}.md`), "");
  }
}

// Moves the crowd in and out of `folder` and creates and removes files and
// folders in it until stopped.
function churn(folder, crowd) {
  let on = true;
  const inside = join(folder, "crowd");
  const done = (async () => {
    for (let i = 0; on; i++) {
      await rename(crowd, inside).catch(() => {});
      await rename(inside, crowd).catch(() => {});
      const slot = i % 40;
      await writeFile(join(folder, `f${slot}.md`), "x").catch(() => {});
      await rm(join(folder, `f${(slot + 20) % 40}.md`), { force: true }).catch(() => {});
      if (slot % 8 === 0) {
        await mkdir(join(folder, `d${slot}`, "inner"), { recursive: true }).catch(() => {});
        await rm(join(folder, `d${(slot + 16) % 40}`), { recursive: true, force: true }).catch(() => {});
      }
    }
  })();
  return async () => {
    on = false;
    await done;
  };
}

async function exitStatus(file, timeout = 15000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (existsSync(file)) {
      const text = readFileSync(file, "utf8").trim();
      if (text !== "") return text;
    }
    await sleep(50);
  }
  return "no exit";
}

test("closing the window while the watched folder changes exits cleanly, every time", async () => {
  const work = mkdtempSync(join(tmpdir(), "pm-e2e-exit-"));
  const folder = join(work, "notes");
  mkdirSync(folder);
  writeFileSync(join(folder, "a.md"), "# a\n");
  const crowd = join(work, "crowd");
  makeCrowd(crowd);
  const statusFile = join(work, "status");
  // The driver starts this wrapper in the reader's place, so the reader's own
  // exit status (128 + the signal after a crash) can be read back.
  const wrapper = join(work, "reader.sh");
  writeFileSync(wrapper, `#!/bin/sh\n${quoted(BINARY)} "$@"\necho $? > ${quoted(statusFile)}\n`, { mode: 0o755 });
  try {
    for (let round = 1; round <= ROUNDS; round++) {
      rmSync(statusFile, { force: true });
      const reader = await launchReader({ folder, binary: wrapper });
      const stop = churn(folder, crowd);
      try {
        await reader.waitFor(() => document.readyState === "complete" && !!window.__PM_HOST__, { what: "the page" });
        await reader.execute(() => {
          window.__treeEvents = 0;
          window.__PM_HOST__.listen("tree-changed", () => window.__treeEvents++);
        });
        await reader.waitFor(() => window.__treeEvents > 5, { what: "changes reported by the root watcher" });
        // The page may go before the driver hears back from it.
        await reader
          .execute(() => {
            window.__PM_HOST__.shell.closeWindow();
          })
          .catch(() => {});
        assert.equal(await exitStatus(statusFile), "0", `exit status in round ${round}`);
      } finally {
        await stop();
        await reader.close();
      }
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});
