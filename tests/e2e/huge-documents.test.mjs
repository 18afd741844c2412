// A huge document in the real engine: windowed, far units stand as their
// text, and the outline, history and find bar still reach its far end. The
// document is generated into a temporary folder, never committed.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeDoc } from "../../bench/renderer/make-doc.mjs";
import { launchReader, until } from "./harness.mjs";

const CTRL = "\uE009";
const ENTER = "\uE007";
// Far above the windowed mode's threshold (4 MB of text).
const HUGE = `${makeDoc(20260106, 2 * 1024 * 1024).repeat(3)}\n## The very last section\n\nOnly here: zephyrquill.\n`;

// Whether the element stands itself (not its unit's stand-in) in the pane, `from` to `to` px below its top.
const standsAt = (selector, from, to) => {
  const el = document.querySelector(selector);
  const pane = document.querySelector(".pm-reader");
  if (!el || el.closest(".pm-stand-in")) return false;
  const top = el.getBoundingClientRect().top - pane.getBoundingClientRect().top;
  return top >= from && top < to;
};

describe("huge documents", () => {
  let reader;
  let root;
  let target;
  // A click as the engine delivers one, on the last element the selector matches.
  const click = async (selector) => {
    const found = await reader.cmd("POST", "/elements", { using: "css selector", value: selector });
    await reader.cmd("POST", `/element/${Object.values(found.at(-1))[0]}/click`, {});
  };
  const keys = async (...chord) => {
    const down = chord.map((value) => ({ type: "keyDown", value }));
    const up = [...chord].reverse().map((value) => ({ type: "keyUp", value }));
    await reader.cmd("POST", "/actions", { actions: [{ type: "key", id: "kb", actions: [...down, ...up] }] });
  };

  before(async () => {
    root = realpathSync(mkdtempSync(join(tmpdir(), "pm-huge-")));
    writeFileSync(join(root, "huge.md"), HUGE);
    target = join(root, "huge.html");
    reader = await launchReader({ folder: join(root, "huge.md"), dialogAnswers: { save_file: target } });
  });
  after(async () => {
    await reader?.close();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test("6 MB: windowed; the outline's last heading, Back to the offset, and a word only in the last paragraph", async () => {
    await reader.waitFor(() => document.querySelector("[data-testid=doc]") && !document.querySelector(".pm-doc").hasAttribute("aria-busy"), {
      what: "the whole document",
      timeout: 240_000,
    });
    const page = await reader.execute(() => ({
      standIns: document.querySelectorAll(".pm-doc .pm-stand-in").length,
      units: document.querySelectorAll(".pm-doc .pm-unit").length,
    }));
    assert.ok(page.standIns > page.units * 0.9, `most units stand as their text (${page.standIns} of ${page.units})`);
    // A long outline draws the entries in the rail's view: its end, scrolled to.
    await reader.execute(() => {
      const rail = document.querySelector(".pm-rail");
      rail.scrollTop = rail.scrollHeight;
    });
    await reader.waitFor(() => [...document.querySelectorAll(".pm-outline__item")].at(-1)?.textContent === "The very last section", {
      what: "the outline's last entry",
    });

    // A place a little down the document, for Back to return to.
    await reader.execute(() => (document.querySelector(".pm-reader").scrollTop = 4000));
    // The reader reads there: the units in view are themselves.
    await reader.waitFor(
      () => {
        const pane = document.querySelector(".pm-reader");
        const box = pane.getBoundingClientRect();
        const inView = [...document.querySelectorAll(".pm-doc .pm-unit")].filter((u) => {
          const r = u.getBoundingClientRect();
          return r.bottom > box.top && r.top < box.bottom;
        });
        return inView.length > 0 && inView.every((u) => !u.classList.contains("pm-stand-in"));
      },
      { what: "the units in view, themselves" },
    );
    const left = await reader.execute(() => document.querySelector(".pm-reader").scrollTop);

    await click(".pm-outline__item");
    await reader.waitFor(standsAt, { what: "the last heading, itself, at the top", timeout: 20_000 }, "#the-very-last-section", 0, 60);

    await click('[aria-label="Back (Alt+Left / mouse back)"]');
    await reader.waitFor((y) => Math.abs(document.querySelector(".pm-reader").scrollTop - y) <= 1, { what: "the offset left", timeout: 20_000 }, left);

    await keys(CTRL, "f");
    await reader.waitFor(() => document.activeElement === document.querySelector(".pm-search__input"), { what: "the find field" });
    const field = await reader.cmd("POST", "/element", { using: "css selector", value: ".pm-search__input" });
    await reader.cmd("POST", `/element/${Object.values(field)[0]}/value`, { text: "zephyrquill" });
    await reader.waitFor(() => document.querySelector(".pm-search__count")?.textContent.startsWith("1/1"), { what: "one match", timeout: 20_000 });
    await keys(ENTER);
    await reader.waitFor(
      () => {
        const pane = document.querySelector(".pm-reader");
        const p = [...document.querySelectorAll(".pm-doc p")].find((e) => e.textContent.includes("zephyrquill"));
        if (!p || p.closest(".pm-stand-in")) return false;
        const top = p.getBoundingClientRect().top - pane.getBoundingClientRect().top;
        return top > 0 && top < pane.clientHeight;
      },
      { what: "the last paragraph, itself, in view", timeout: 20_000 },
    );
    await reader.screenshot("huge-document");
  });

  test("6 MB: a reload after an edit near the end keeps the place and the units that did not change", async () => {
    const place = await reader.execute(() => {
      // A unit far above the edit: the reload keeps its box as it is.
      document.querySelector(".pm-doc .pm-unit").dataset.probe = "kept";
      return document.querySelector(".pm-reader").scrollTop;
    });
    writeFileSync(join(root, "huge.md"), HUGE.replace("Only here: zephyrquill.", "Only here: zephyrquill, and since the edit quillmark."));
    await reader.waitFor(() => document.querySelector(".pm-changed .pm-btn--primary"), { what: "the changed banner", timeout: 20_000 });
    await click(".pm-changed .pm-btn--primary");
    await reader.waitFor(
      () => [...document.querySelectorAll(".pm-doc p")].some((p) => p.textContent.includes("quillmark")) && !document.querySelector(".pm-doc").hasAttribute("aria-busy"),
      { what: "the edit on the page", timeout: 120_000 },
    );
    const after = await reader.execute(() => ({
      top: document.querySelector(".pm-reader").scrollTop,
      kept: document.querySelector(".pm-doc .pm-unit")?.dataset.probe ?? null,
    }));
    assert.ok(Math.abs(after.top - place) <= 2, `the place kept (${place} → ${after.top})`);
    assert.equal(after.kept, "kept", "the first unit's box is the one it was");
  });

  test("6 MB: Export as HTML renders the whole document apart from the pane, with its progress", async () => {
    const chosen = await reader.execute(() => {
      [...document.querySelectorAll(".pm-menu > .pm-btn")].find((b) => b.textContent.startsWith("File")).click();
      const item = [...document.querySelectorAll(".pm-menu__item")].find((b) => b.textContent === "Export as HTML…");
      if (!item || item.disabled) return false;
      item.click();
      return true;
    });
    assert.equal(chosen, true);
    await reader.waitFor(() => document.querySelector(".pm-statusbar__note")?.textContent.startsWith("Exporting… "), { what: "the export's progress" });
    await until(() => existsSync(target), "the exported file", 240_000);
    await reader.waitFor((path) => document.querySelector(".pm-statusbar__note")?.textContent === `Exported to ${path}`, { what: "the note", timeout: 20_000 }, target);
    const html = readFileSync(target, "utf8");
    assert.ok(html.endsWith("</body>\n</html>"));
    const body = html.slice(html.indexOf("<body>"));
    assert.ok(!body.includes("pm-stand-in"), "no stand-in in the file");
    assert.ok(html.includes('<h2 id="the-very-last-section"'), "the last heading, with its id");
    assert.ok(html.includes("zephyrquill, and since the edit quillmark."), "the last paragraph as reloaded");
    // The far units are there as themselves: every heading of the outline is in the file.
    const outline = await reader.execute(() => document.querySelectorAll(".pm-outline__item").length);
    assert.equal((body.match(/<h[1-6][ >]/g) ?? []).length >= outline, true, `${outline} headings or more`);
  });
});
