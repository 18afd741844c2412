// The reader's interface in the real engine: the navigation pane over a copy
// of samples/, the tree following the disk, the open flow from a window
// without a folder, the interface scale, and preferences across a restart.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, realpathSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { SAMPLES, launchReader, makeHome, removeHome } from "./harness.mjs";

function copySamples() {
  const dir = realpathSync(mkdtempSync(join(tmpdir(), "pm-iface-")));
  cpSync(SAMPLES, dir, { recursive: true });
  // Fixed times, so that "modified" has one right order.
  const times = { "index.md": 5, "weather-log.md": 4, "hardware.md": 3, "privacy.md": 2, "math-notes.md": 1, "long-read.md": 0 };
  for (const [name, days] of Object.entries(times)) {
    const t = new Date(Date.UTC(2025, 0, 1 + days, 12));
    utimesSync(join(dir, name), t, t);
  }
  return dir;
}

const topRows = () =>
  [...document.querySelectorAll(".pm-nav__scroll > .pm-tree > li > button")].map((b) => b.querySelector(".pm-tree__name").textContent);

const clickRow = (name) => {
  const row = [...document.querySelectorAll(".pm-tree__file, .pm-tree__dir")].find((b) => b.querySelector(".pm-tree__name").textContent === name);
  row.click();
  return Boolean(row);
};

describe("navigation pane on a copy of samples/", () => {
  let reader;
  let folder;
  before(async () => {
    folder = copySamples();
    reader = await launchReader({ folder });
    await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree" });
  });
  after(async () => {
    await reader?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test("shows the tree, sorts it and opens documents", async () => {
    assert.deepEqual(await reader.execute(topRows), [
      "guides",
      "software",
      "hardware.md",
      "index.md",
      "long-read.md",
      "math-notes.md",
      "privacy.md",
      "weather-log.md",
    ]);
    assert.equal(await reader.execute(() => document.querySelector(".pm-nav__root-path").textContent), folder);

    await reader.execute(() => document.querySelector('input[value="modified"]').click());
    await reader.waitFor(() => document.querySelector(".pm-tree__date"), { what: "dates under modified" });
    assert.deepEqual((await reader.execute(topRows)).slice(2), [
      "index.md",
      "weather-log.md",
      "hardware.md",
      "privacy.md",
      "math-notes.md",
      "long-read.md",
    ]);

    await reader.execute(clickRow, "index.md");
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1"), { what: "index.md rendered" });
    const shown = await reader.execute(() => ({
      title: document.title,
      active: document.querySelector(".pm-tree__file.is-active .pm-tree__name")?.textContent,
      status: document.querySelector(".pm-statusbar__name")?.textContent,
      zoom: document.querySelector(".pm-btn--zoom")?.textContent,
    }));
    assert.deepEqual(shown, { title: "index.md — parchlet-markdown", active: "index.md", status: "index.md", zoom: "100%" });
    const windows = execFileSync("xdotool", ["search", "--name", "^index\\.md — parchlet-markdown$"], { encoding: "utf8" });
    assert.ok(windows.trim().length > 0, "the native window carries the document's title");
    await reader.screenshot("interface-reader-light");
    await reader.execute(() => document.querySelector('input[value="folder"]').click());
  });

  test("Data files lists data and text files from a fresh listing", async () => {
    await reader.execute(() => document.querySelectorAll(".pm-nav__recurse input")[1].click());
    await reader.waitFor(() => [...document.querySelectorAll(".pm-tree__dir")].some((b) => b.textContent.includes("data")), {
      what: "the data folder",
    });
    await reader.execute(clickRow, "data");
    const names = await reader.waitFor(
      () => {
        const n = [...document.querySelectorAll(".pm-tree__file .pm-tree__name")].map((e) => e.textContent);
        return n.includes("readings.json") && n;
      },
      { what: "data files in the tree" },
    );
    for (const name of ["field-notes.txt", "readings.json", "sensors.yaml", "station.toml"]) assert.ok(names.includes(name), name);
    await reader.execute(() => document.querySelectorAll(".pm-nav__recurse input")[1].click());
    await reader.waitFor(() => !document.querySelector(".pm-tree").textContent.includes("readings.json"), { what: "data files gone" });
  });

  test("a markdown file created on disk appears within a second", async () => {
    writeFileSync(join(folder, "arrived.md"), "# Arrived\n");
    await reader.waitFor(() => [...document.querySelectorAll(".pm-tree__name")].some((e) => e.textContent === "arrived.md"), {
      what: "the new file in the tree",
      // A second plus room for the polling and a busy machine.
      timeout: 2000,
    });
  });

  test("the interface scale zooms the view, and measurements agree with the layout", async () => {
    // Wide enough, the centre group floats in the middle of the toolbar.
    assert.equal(await reader.execute(() => getComputedStyle(document.querySelector(".pm-toolbar__center")).position), "absolute");
    await reader.execute(() => document.querySelector(".pm-nav__settings").click());
    await reader.waitFor(() => document.querySelector(".pm-modal"), { what: "the settings dialog" });
    const labels = await reader.execute(() => [...document.querySelectorAll(".pm-settings__row select")].map((s) => [...s.options].map((o) => o.text)));
    assert.deepEqual(labels, [
      ["600px", "900px", "1200px", "Full"],
      ["Sans (default)", "Serif"],
      ["100%", "110%", "125%", "150%", "175%", "200%"],
      ["A4", "Letter"],
      ["Normal", "Narrow"],
    ]);
    await reader.execute(() => {
      const select = document.querySelectorAll(".pm-settings__row select")[2];
      select.value = "1.5";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await reader.waitFor(() => window.innerWidth < 900, { what: "the zoomed view" });
    await reader.screenshot("interface-settings-150");
    await reader.execute(() => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    await reader.waitFor(() => !document.querySelector(".pm-modal"), { what: "the dialog closed" });
    // What the page measures is where the engine draws and hits.
    const scaled = await reader.execute(() => {
      const nav = document.querySelector(".pm-nav").getBoundingClientRect();
      const row = document.querySelector(".pm-tree__file").getBoundingClientRect();
      const hit = document.elementFromPoint(row.left + 20, row.top + row.height / 2);
      const splitter = document.querySelector(".pm-splitter").getBoundingClientRect();
      return {
        centre: getComputedStyle(document.querySelector(".pm-toolbar__center")).position,
        innerWidth: window.innerWidth,
        navWidth: Math.round(nav.width),
        rowHit: Boolean(hit && hit.closest(".pm-tree__file")),
        splitterHit: document.elementFromPoint(splitter.left + 3, splitter.top + 50)?.className,
        stored: JSON.parse(localStorage.getItem("pm.prefs")).uiScale,
      };
    });
    assert.deepEqual(scaled, { centre: "static", innerWidth: Math.round(1280 / 1.5), navWidth: 300, rowHit: true, splitterHit: "pm-splitter", stored: 1.5 });
  });
});

describe("a window without a folder", () => {
  let reader;
  let folder;
  before(async () => {
    folder = copySamples();
    const nowhere = join(tmpdir(), "pm-no-such-folder");
    reader = await launchReader({ folder: nowhere, dialogAnswers: { open_folder: folder } });
    await reader.waitFor(() => document.querySelector(".pm-start"), { what: "the start page" });
  });
  after(async () => {
    await reader?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test("opens a folder from the File menu and shows its first document", async () => {
    const start = await reader.execute(() => ({
      nav: document.querySelector(".pm-nav__empty")?.textContent,
      lead: document.querySelector(".pm-start__lead")?.textContent,
      close: document.querySelectorAll(".pm-menu__item").length,
    }));
    assert.deepEqual(start, { nav: "No folder open.", lead: "A folder-confined markdown reader. v1.3.3", close: 0 });
    await reader.screenshot("interface-start-page");
    await reader.execute(() => [...document.querySelectorAll(".pm-btn")].find((b) => b.textContent === "File ▾").click());
    await reader.execute(() => [...document.querySelectorAll(".pm-menu__item")].find((b) => b.textContent === "Open folder…").click());
    await reader.waitFor(() => document.querySelector("[data-testid=doc]:not([aria-busy])"), { what: "the first document" });
    const opened = await reader.execute(() => ({
      root: document.querySelector(".pm-nav__root-path").textContent,
      doc: document.querySelector(".pm-statusbar__name").getAttribute("title"),
    }));
    assert.deepEqual(opened, { root: folder, doc: "guides/setup/first-boot.md" });
    const recents = await reader.waitFor(
      () => {
        const open = [...document.querySelectorAll(".pm-btn")].find((b) => b.textContent === "File ▾");
        if (!document.querySelector(".pm-menu__pop")) open.click();
        const items = [...document.querySelectorAll(".pm-menu__recent")].map((b) => b.title);
        return items.length >= 2 && items;
      },
      { what: "the recent folder and document in the menu" },
    );
    assert.deepEqual(recents, [folder, join(folder, "guides/setup/first-boot.md")]);
    await reader.screenshot("interface-file-menu");

    await reader.execute(() => [...document.querySelectorAll(".pm-menu__item")].find((b) => b.textContent === "Close folder").click());
    const closed = await reader.waitFor(
      () =>
        document.querySelector(".pm-start") && {
          nav: document.querySelector(".pm-nav__empty")?.textContent,
          recent: [...document.querySelectorAll(".pm-start__item")].map((b) => b.title),
          status: Boolean(document.querySelector(".pm-statusbar")),
          title: document.title,
        },
      { what: "the start page after closing the folder" },
    );
    assert.deepEqual(closed, {
      nav: "No folder open.",
      recent: [folder, join(folder, "guides/setup/first-boot.md")],
      status: false,
      title: "parchlet-markdown",
    });
    await reader.screenshot("interface-start-recents");
  });
});

describe("preferences across a restart", () => {
  let home;
  before(() => {
    home = makeHome();
  });
  after(() => removeHome(home));

  test("theme and text zoom, set by toggle, keys and Ctrl+wheel, survive closing and starting the reader", async () => {
    const first = await launchReader({ folder: join(SAMPLES, "index.md"), home });
    try {
      await first.waitFor(() => document.querySelector("[data-testid=doc]:not([aria-busy])"), { what: "the document" });
      await first.execute(() => document.querySelector('[aria-label="Toggle light/dark theme"]').click());
      // Real key presses and wheel turns: Ctrl+= twice, then one Ctrl+wheel step up and one down.
      const CTRL = "\uE009";
      for (let i = 0; i < 2; i++) {
        const chord = [CTRL, "="].map((value) => ({ type: "keyDown", value }));
        const release = ["=", CTRL].map((value) => ({ type: "keyUp", value }));
        await first.cmd("POST", "/actions", { actions: [{ type: "key", id: "kb", actions: [...chord, ...release] }] });
      }
      await first.waitFor(() => document.querySelector(".pm-btn--zoom").textContent === "120%", { what: "120 % from the keys" });
      const win = execFileSync("xdotool", ["search", "--name", "^index\\.md — parchlet-markdown$"], { encoding: "utf8" }).trim().split("\n")[0];
      execFileSync("xdotool", ["mousemove", "--window", win, "700", "400"]);
      execFileSync("xdotool", ["keydown", "ctrl", "click", "4", "keyup", "ctrl"]);
      await first.waitFor(() => document.querySelector(".pm-btn--zoom").textContent === "130%", { what: "130 % from the wheel" });
      execFileSync("xdotool", ["keydown", "ctrl", "click", "5", "keyup", "ctrl"]);
      await first.waitFor(() => document.querySelector(".pm-btn--zoom").textContent === "120%", { what: "back to 120 %" });
      assert.equal(await first.execute(() => document.querySelector(".pm-reader").scrollTop), 0, "the page did not scroll");
    } finally {
      await first.close();
    }
    const second = await launchReader({ folder: join(SAMPLES, "index.md"), home });
    try {
      await second.waitFor(() => document.querySelector("[data-testid=doc] h1"), { what: "the document again" });
      const state = await second.execute(() => ({
        theme: document.documentElement.getAttribute("data-theme"),
        zoom: document.querySelector(".pm-btn--zoom").textContent,
        scale: document.documentElement.style.getPropertyValue("--text-scale"),
        bg: getComputedStyle(document.body).backgroundColor,
      }));
      assert.deepEqual(state, { theme: "dark", zoom: "120%", scale: "1.2", bg: "rgb(26, 26, 24)" });
      await second.screenshot("interface-reader-dark");
    } finally {
      await second.close();
    }
  });
});
