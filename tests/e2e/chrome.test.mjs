// The window's chrome in the real engine, in a 1280×800 window: native
// controls in the dark palette, the settings dialog's focus, the reading
// column at large interface scales, and a mail link.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchReader, makeHome, removeHome } from "./harness.mjs";

const filler = (n) => Array.from({ length: n }, (_, i) => `Paragraph ${i + 1} of filler, long enough to wrap in the reading column.`).join("\n\n");

// The folder opened is notes/ in a fresh base folder, beside a note outside it.
function makeFolder() {
  const base = realpathSync(mkdtempSync(join(tmpdir(), "pm-chrome-")));
  const root = join(base, "notes");
  mkdirSync(root);
  writeFileSync(join(base, "elsewhere.md"), "# Elsewhere\n");
  writeFileSync(
    join(root, "station-notes-with-a-rather-long-name.md"),
    [
      "# Writing to us",
      "",
      "Send readings to [the station](mailto:station@example.org?subject=Readings), or see [elsewhere](../elsewhere.md).",
      "",
      "## Wind",
      "",
      filler(12),
      "",
      "## Rain",
      "",
      filler(12),
      "",
    ].join("\n"),
  );
  return root;
}

// WebDriver's own click: the engine's real mouse path, focus included.
async function realClick(reader, selector) {
  const found = await reader.cmd("POST", "/element", { using: "css selector", value: selector });
  await reader.cmd("POST", `/element/${Object.values(found)[0]}/click`, {});
}

// A key pressed with the modifiers held, through the engine's real keyboard path.
// What assistive technology is told an element is called.
async function computedLabel(reader, selector) {
  const found = await reader.cmd("POST", "/element", { using: "css selector", value: selector });
  return reader.cmd("GET", `/element/${Object.values(found)[0]}/computedlabel`);
}

async function realKey(reader, key, ...modifiers) {
  const actions = [
    ...modifiers.map((m) => ({ type: "keyDown", value: m })),
    { type: "keyDown", value: key },
    { type: "keyUp", value: key },
    ...modifiers.reverse().map((m) => ({ type: "keyUp", value: m })),
  ];
  await reader.cmd("POST", "/actions", { actions: [{ type: "key", id: "kb", actions }] });
}

const TAB = "\uE004";
const SHIFT = "\uE008";
const CONTROL = "\uE009";
const ESCAPE = "\uE00C";
const F1 = "\uE031";
const F10 = "\uE03A";

// Where the focus is: inside the open dialog's card, and on what.
const focusInDialog = () => {
  const card = document.querySelector(".pm-modal__card");
  const el = document.activeElement;
  return { inside: Boolean(card && card.contains(el)), on: el?.getAttribute("aria-label") || el?.textContent?.trim() || el?.tagName };
};

// Tab and Shift+Tab, each more times than the dialog has controls: the focus
// never leaves it, and it comes round to where it started.
async function assertTabStaysIn(reader, what, controls = 2) {
  const start = await reader.execute(focusInDialog);
  assert.equal(start.inside, true, `${what}: the focus starts inside`);
  const seen = new Set();
  for (const shift of [false, true]) {
    for (let i = 0; i < 12; i++) {
      await realKey(reader, TAB, ...(shift ? [SHIFT] : []));
      const at = await reader.execute(focusInDialog);
      assert.equal(at.inside, true, `${what}: ${shift ? "Shift+" : ""}Tab ${i + 1} left the dialog for ${at.on}`);
      seen.add(at.on);
    }
  }
  assert.ok(seen.size >= controls, `${what}: Tab moves between controls (${[...seen]})`);
}

// Mean brightness (0 to 1) of a page rectangle in a screenshot of the screen.
function brightness(file, box) {
  const crop = `${Math.round(box.width)}x${Math.round(box.height)}+${Math.round(box.x)}+${Math.round(box.y)}`;
  return Number(execFileSync("convert", [file, "-crop", crop, "-colorspace", "gray", "-format", "%[fx:mean]", "info:"], { encoding: "utf8" }));
}

// A rectangle of the page in screen pixels, shrunk by a margin so that borders stay out.
const screenBox = (selector, index) => {
  const r = document.querySelectorAll(selector)[index].getBoundingClientRect();
  const z = window.devicePixelRatio;
  return { x: window.screenX + (r.left + 3) * z, y: window.screenY + (r.top + 3) * z, width: (r.width - 6) * z, height: (r.height - 6) * z };
};

const chooseScale = (value) => {
  const select = document.querySelectorAll(".pm-settings__row select")[2];
  select.value = value;
  select.dispatchEvent(new Event("change", { bubbles: true }));
};

// The widths that matter, once the layout is as wanted ("rail", "no rail", "narrow pane").
const layout = (want) => {
  const width = (sel) => {
    const el = document.querySelector(sel);
    return el ? Math.round(el.getBoundingClientRect().width) : null;
  };
  const out = { inner: Math.round(window.innerWidth), main: width(".pm-main"), nav: width(".pm-nav"), rail: document.querySelector(".pm-rail")?.className ?? null };
  if ((want === "rail") !== (out.rail !== null) || (want === "narrow pane" && out.nav >= 300)) return null;
  return out;
};

describe("chrome in a 1280×800 window", () => {
  let reader;
  let root;
  let home;
  before(async () => {
    root = makeFolder();
    home = makeHome();
    const config = join(home, ".config", "org.parchlet.parchlet-markdown");
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, "window-state.json"), JSON.stringify({ x: 0, y: 0, width: 1280, height: 800, maximized: false }));
    reader = await launchReader({ folder: join(root, "station-notes-with-a-rather-long-name.md"), home, dialogAnswers: { message: 1 } });
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1"), { what: "the document" });
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(join(root, ".."), { recursive: true, force: true });
    if (home) removeHome(home);
  });

  test("a mail link asks first, like a web link, and raises no note", async () => {
    await reader.execute(() => [...document.querySelectorAll(".pm-doc a")].find((a) => a.textContent === "the station").click());
    const end = Date.now() + 10000;
    let boxes = [];
    while (!boxes.length && Date.now() < end) {
      await new Promise((r) => setTimeout(r, 100));
      boxes = reader.dialogLog().filter((r) => r.kind === "message");
    }
    assert.deepEqual(
      boxes.map((b) => [b.title, b.text]),
      [["Open external link", "Open this link in your mail program?\n\nmailto:station@example.org?subject=Readings"]],
    );
    assert.equal(await reader.execute(() => document.querySelector(".pm-statusbar__note")?.textContent ?? null), null);
  });

  test("dark theme: the settings' drop-downs and the pane's check boxes are drawn dark; focus stays put and returns to the opener", async () => {
    await reader.execute(() => document.querySelector('[aria-label="Toggle light/dark theme"]').click());
    await reader.waitFor(() => document.documentElement.dataset.theme === "dark", { what: "the dark theme" });
    const paneShot = await reader.screenshot("chrome-dark-pane");
    const unchecked = await reader.execute(screenBox, ".pm-nav__recurse input", 1);
    assert.ok(brightness(paneShot, unchecked) < 0.45, "an unchecked box is dark");

    await realClick(reader, ".pm-nav__settings");
    await reader.waitFor(() => document.querySelector(".pm-modal"), { what: "the settings dialog" });
    assert.equal(await reader.execute(() => document.activeElement === document.querySelector(".pm-settings__row select")), true);
    const shot = await reader.screenshot("chrome-dark-settings");
    for (const i of [0, 1, 2]) {
      const box = await reader.execute(screenBox, ".pm-settings__row select", i);
      assert.ok(brightness(shot, box) < 0.45, `drop-down ${i} is dark`);
    }

    // Each change re-renders the dialog; the focus stays on the changed control.
    const kept = await reader.execute(() => {
      const font = document.querySelectorAll(".pm-settings__row select")[1];
      font.focus();
      font.value = "serif";
      font.dispatchEvent(new Event("change", { bubbles: true }));
      return font.value;
    });
    assert.equal(kept, "serif");
    await reader.waitFor(() => getComputedStyle(document.querySelector(".pm-doc")).fontFamily.startsWith("Georgia"), { what: "the serif font" });
    assert.equal(await reader.execute(() => document.activeElement === document.querySelectorAll(".pm-settings__row select")[1]), true);
    await realKey(reader, "\uE00C"); // Escape
    await reader.waitFor(() => !document.querySelector(".pm-modal"), { what: "the dialog closed" });
    assert.equal(await reader.execute(() => document.activeElement?.className), "pm-nav__settings");
  });

  test("keyboard: Tab stays inside every dialog, F10 opens the File menu, F1 and Ctrl+? list the shortcuts", async () => {
    // The settings dialog.
    await realClick(reader, ".pm-nav__settings");
    await reader.waitFor(() => document.querySelector(".pm-modal"), { what: "the settings dialog" });
    // Shown in capitals, named as written.
    assert.equal(await reader.execute(() => getComputedStyle(document.querySelector(".pm-settings__heading")).textTransform), "uppercase");
    assert.equal(await computedLabel(reader, ".pm-settings__heading"), "Display");
    await assertTabStaysIn(reader, "settings");
    await realKey(reader, ESCAPE);
    await reader.waitFor(() => !document.querySelector(".pm-modal"), { what: "the settings closed" });

    // The out-of-folder dialog, with its close button and its Cancel told apart.
    await reader.execute(() => [...document.querySelectorAll(".pm-doc a")].find((a) => a.textContent === "elsewhere").click());
    await reader.waitFor(() => document.querySelector(".pm-jaildlg"), { what: "the out-of-folder dialog" });
    const names = await reader.execute(() => [...document.querySelectorAll(".pm-jaildlg button")].map((b) => b.getAttribute("aria-label") ?? b.textContent));
    assert.equal(names.filter((n) => n === "Cancel").length, 1, `one "Cancel": ${names}`);
    assert.equal(new Set(names).size, names.length, `distinct names: ${names}`);
    await assertTabStaysIn(reader, "out of folder");
    await realKey(reader, ESCAPE);
    await reader.waitFor(() => !document.querySelector(".pm-modal"), { what: "the out-of-folder dialog closed" });

    // The sort choices' ring is drawn round the choice, not round the hidden radio.
    await reader.execute(() => document.querySelector(".pm-fsearch__clear").focus());
    await realKey(reader, TAB);
    const ring = await reader.execute(() => {
      const input = document.activeElement;
      const label = input.closest(".pm-nav__sortopt");
      return { radio: input.type, own: getComputedStyle(input).outlineStyle, choice: getComputedStyle(label).outlineStyle, offset: getComputedStyle(label).outlineOffset };
    });
    assert.deepEqual(ring, { radio: "radio", own: "none", choice: "solid", offset: "-4px" });

    // F10: the File menu, on its first item; the arrows move; Escape gives the focus back.
    await realKey(reader, F10);
    await reader.waitFor(() => document.activeElement?.textContent === "Open folder…", { what: "the menu's first item focused" });
    await realKey(reader, "\uE015"); // ArrowDown
    assert.equal(await reader.execute(() => document.activeElement.textContent), "Open file…");
    await realKey(reader, "\uE011"); // Home
    assert.equal(await reader.execute(() => document.activeElement.textContent), "Open folder…");
    await realKey(reader, ESCAPE);
    await reader.waitFor(() => !document.querySelector(".pm-menu__pop"), { what: "the menu closed" });
    assert.equal(await reader.execute(() => document.activeElement.textContent), "File ▾");

    // Ctrl+? and F1: the list of every shortcut, itself a dialog that keeps the focus.
    await realKey(reader, "?", CONTROL, SHIFT);
    await reader.waitFor(() => document.querySelector('[role=dialog][aria-label="Keyboard shortcuts"]'), { what: "the shortcut list" });
    const listed = await reader.execute(() => [...document.querySelectorAll(".pm-keys__row")].map((r) => r.textContent));
    for (const key of ["F10", "Ctrl+P", "Ctrl+F", "Ctrl+Shift+F", "Ctrl+0", "Alt+Left"]) {
      assert.ok(listed.some((row) => row.startsWith(key)), `${key} is listed: ${listed}`);
    }
    await reader.screenshot("chrome-shortcut-list");
    // Its one control is its close button.
    await assertTabStaysIn(reader, "shortcut list", 1);
    await realKey(reader, F10);
    assert.equal(await reader.execute(() => document.querySelector(".pm-menu__pop")), null, "F10 does not reach behind the dialog");
    await realKey(reader, ESCAPE);
    await reader.waitFor(() => !document.querySelector(".pm-modal"), { what: "the shortcut list closed" });
    await realKey(reader, F1);
    await reader.waitFor(() => document.querySelector('[role=dialog][aria-label="Keyboard shortcuts"]'), { what: "the shortcut list on F1" });
    await realKey(reader, ESCAPE);
    await reader.waitFor(() => !document.querySelector(".pm-modal"), { what: "the shortcut list closed again" });
  });

  test("at 150 % and 200 % the reading column keeps its room: the rail gives way, then the pane narrows", async () => {
    await reader.execute(() => document.querySelector(".pm-nav__settings").click());
    await reader.waitFor(() => document.querySelector(".pm-modal"), { what: "the settings dialog" });
    await reader.execute(chooseScale, "1.5");
    await reader.waitFor(() => window.innerWidth < 900, { what: "150 %" });
    assert.deepEqual(await reader.waitFor(layout, { what: "no rail" }, "no rail"), { inner: 853, main: 553, nav: 300, rail: null });

    await reader.execute(chooseScale, "2");
    await reader.waitFor(() => window.innerWidth === 640, { what: "200 %" });
    assert.deepEqual(await reader.waitFor(layout, { what: "a narrow pane" }, "narrow pane"), {
      inner: 640,
      main: 460,
      nav: 180,
      rail: null,
    });
    await realKey(reader, "\uE00C");
    await reader.waitFor(() => !document.querySelector(".pm-modal"), { what: "the dialog closed" });

    // The toolbar still shows the outline, over the document, and hides it again.
    await reader.execute(() => document.querySelector('[aria-label="Toggle outline sidebar"]').click());
    assert.deepEqual(await reader.waitFor(layout, { what: "the rail over the document" }, "rail"), { inner: 640, main: 460, nav: 180, rail: "pm-rail is-over" });
    await reader.execute(() => document.querySelector('[aria-label="Toggle outline sidebar"]').click());
    await reader.waitFor(() => !document.querySelector(".pm-rail"), { what: "the rail hidden again" });

    // A cut status item ends in an ellipsis and tells itself whole in its
    // tooltip; the date is never cut: it is shown whole or not at all.
    const cut = await reader.execute(() =>
      [...document.querySelectorAll(".pm-statusbar__left > :not(.pm-statusbar__dot):not(.pm-statusbar__drop)")].map((e) => ({
        text: e.textContent,
        ellipsis: getComputedStyle(e).textOverflow,
        titled: Boolean(e.title),
        cut: e.scrollWidth > e.clientWidth,
      })),
    );
    assert.ok(cut.every((c) => c.ellipsis === "ellipsis" && c.titled), JSON.stringify(cut));
    const date = await reader.execute(() => {
      const box = document.querySelector(".pm-statusbar__drop");
      const b = box.getBoundingClientRect();
      const seen = (el) => el.getBoundingClientRect().top < b.bottom;
      const modified = box.querySelector(".pm-statusbar__modified");
      return { shown: seen(modified), dot: seen(box.querySelector(".pm-statusbar__dot")), whole: modified.getBoundingClientRect().right <= b.right + 0.5 };
    });
    assert.ok(date.shown ? date.whole && date.dot : !date.dot, `the date and its dot are whole or gone: ${JSON.stringify(date)}`);
    await reader.screenshot("chrome-reader-200");

    await reader.execute(() => document.querySelector(".pm-nav__settings").click());
    await reader.waitFor(() => document.querySelector(".pm-modal"), { what: "the settings dialog" });
    await reader.execute(chooseScale, "1");
    assert.deepEqual(await reader.waitFor(layout, { what: "the rail back in the row" }, "rail"), { inner: 1280, main: 732, nav: 300, rail: "pm-rail" });
  });
});
