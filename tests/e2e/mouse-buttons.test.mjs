// The mouse's back and forward buttons (X buttons 8 and 9), pressed for real
// on the reader's window: they move through the history and are never taken
// for a primary click.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchReader } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", env: process.env }).trim();

// The reader's visible window, found through its process (started with the folder as its argument).
async function readerWindow(folder) {
  const end = Date.now() + 10000;
  while (Date.now() < end) {
    try {
      for (const pid of execFileSync("pgrep", ["-f", folder], { encoding: "utf8" }).trim().split("\n")) {
        const ids = xdotool("search", "--onlyvisible", "--pid", pid).split("\n").filter(Boolean);
        if (ids.length) return ids[0];
      }
    } catch {
      // not mapped yet
    }
    await sleep(100);
  }
  throw new Error("the reader's window did not appear");
}

const clickLink = (text) => [...document.querySelectorAll(".pm-doc a")].find((a) => a.textContent === text).click();

describe("mouse back and forward buttons", () => {
  let base;
  let reader;
  let win;
  // A press and release of an X button with the pointer at a point of the window.
  const press = (button, x, y) => xdotool("mousemove", "--window", win, String(x), String(y), "click", String(button));
  const showing = (h) => reader.waitFor((t) => document.querySelector("[data-testid=doc] h1")?.textContent === t, { what: h }, h);

  before(async () => {
    base = realpathSync(mkdtempSync(join(tmpdir(), "pm-buttons-")));
    const root = join(base, "notes");
    mkdirSync(root);
    mkdirSync(join(base, "outside"));
    writeFileSync(join(root, "first.md"), "# First\n\n[to second](second.md)\n");
    writeFileSync(join(root, "second.md"), "# Second\n\n[outside](../outside/far.md)\n");
    writeFileSync(join(base, "outside", "far.md"), "# Far\n");
    reader = await launchReader({ folder: join(root, "first.md") });
    await showing("First");
    win = await readerWindow(root);
    await reader.execute(() => {
      window.__downs = [];
      window.addEventListener("mousedown", (e) => window.__downs.push(e.button), true);
    });
  });
  after(async () => {
    await reader?.close();
    if (base) rmSync(base, { recursive: true, force: true });
  });

  test("button 8 goes back and button 9 forward, without a primary click", async () => {
    await reader.execute(clickLink, "to second");
    await showing("Second");
    press(8, 700, 500);
    await showing("First");
    press(9, 700, 500);
    await showing("Second");
    assert.deepEqual(await reader.execute(() => window.__downs), [], "no press reached the page");
  });

  test("button 8 over a dialog's scrim goes back and leaves the dialog open", async () => {
    await reader.execute(clickLink, "outside");
    await reader.waitFor(() => document.querySelector(".pm-jaildlg"), { what: "the dialog" });
    // Beside the dialog's card, on the scrim.
    const scrim = await reader.execute(() => document.elementFromPoint(20, 500)?.classList.contains("pm-modal"));
    assert.equal(scrim, true);
    press(8, 20, 500);
    await showing("First");
    assert.notEqual(await reader.execute(() => document.querySelector(".pm-jaildlg")), null, "the dialog stays");
    await reader.screenshot("mouse-back-over-scrim");
  });
});
