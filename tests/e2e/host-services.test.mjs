// Host services in the real app: the modal print window, events reaching
// every page, export through the save dialog, and external links.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { SAMPLES, launchReader, until } from "./harness.mjs";

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", env: process.env }).trim();
const windowsNamed = (name) => {
  try {
    return xdotool("search", "--onlyvisible", "--name", name).split("\n").filter(Boolean);
  } catch {
    return [];
  }
};

describe("host services", () => {
  let reader;
  let folder;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "pm-e2e-notes-"));
    cpSync(SAMPLES, folder, { recursive: true });
    reader = await launchReader({ folder, dialogAnswers: { message: 1 } });
    await reader.waitFor(() => document.readyState === "complete" && !!window.__PM_HOST__, { what: "the page" });
  });
  after(async () => {
    await reader?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  test("the print window is modal over the main window until it closes", async () => {
    const mainHandle = await reader.cmd("GET", "/window");
    await reader.execute(() => {
      window.__clicks = 0;
      document.addEventListener("mousedown", () => window.__clicks++, true);
    });
    const rel = 'a "quoted" \\ name.md';
    assert.deepEqual(await reader.invoke("open_print_window", { rel, theme: "sepia", wide: true }), { ok: true, value: null });
    await until(() => windowsNamed("^Print$").length === 1, "the print window");
    assert.deepEqual(await reader.invoke("open_print_window", { rel: "other.md", theme: "dark", wide: false }), {
      ok: true,
      value: null,
    });
    // The automation sees each web view as it is made: a second print window would be a third handle.
    assert.equal((await reader.cmd("GET", "/window/handles")).length, 2, "a second call only focuses the print window");
    assert.equal(windowsNamed("^Print$").length, 1, "a second call only focuses the print window");

    // A click on the part of the main window the print window leaves free.
    xdotool("mousemove", "1500", "800", "click", "1");
    assert.equal(await reader.steady(() => window.__clicks, { what: "the clicks" }), 0, "the main window takes no input");
    await reader.screenshot("print-window-modal");

    const printHandle = (await reader.cmd("GET", "/window/handles")).find((h) => h !== mainHandle);
    await reader.switchTo(printHandle);
    assert.deepEqual(await reader.execute(() => window.__PRINT__), { rel, theme: "sepia", wide: true });
    // Closed a moment later, so the script's answer leaves the page first.
    await reader.execute(() => setTimeout(() => window.__PM_HOST__.shell.closeWindow(), 50) && true);
    await until(() => windowsNamed("^Print$").length === 0, "the print window closed");
    await reader.switchTo(mainHandle);
    xdotool("mousemove", "1500", "800", "click", "1");
    await reader.waitFor(() => window.__clicks === 1, { what: "the main window reacting again" });
    assert.equal(await reader.steady(() => window.__clicks, { what: "the clicks" }), 1, "one click, one press");
    assert.equal(await reader.execute(() => document.hasFocus()), true);
  });

  test("watchers' events reach the page", async () => {
    await reader.execute(() => {
      window.__events = [];
      window.__PM_HOST__.listen("tree-changed", (p) => window.__events.push(["tree", p]));
      window.__PM_HOST__.listen("doc-changed", (p) => window.__events.push(["doc", p]));
    });
    assert.deepEqual(await reader.invoke("watch_root", {}), { ok: true, value: null });
    assert.deepEqual(await reader.invoke("watch_doc", { rel: "index.md" }), { ok: true, value: null });
    writeFileSync(join(folder, "fresh-note.md"), "# Fresh\n");
    await reader.waitFor(() => window.__events.some(([k]) => k === "tree"), { what: "tree-changed" });
    writeFileSync(join(folder, "index.md"), readFileSync(join(folder, "index.md"), "utf8") + "\nEdited.\n");
    await reader.waitFor(() => window.__events.some(([k]) => k === "doc"), { what: "doc-changed" });
    const events = await reader.execute(() => window.__events);
    assert.ok(events.every(([, payload]) => payload === null));
    assert.deepEqual(await reader.invoke("watch_doc", { rel: "../outside.md" }), { ok: false, error: "not_found" });
  });

  test("export_html writes where the save dialog points; the dialog starts in the document's folder", async () => {
    const target = join(folder, "..", `pm-export-${process.pid}.html`);
    reader.setDialogAnswers({ save_file: target, message: 1 });
    const html = "<!doctype html><title>x</title><p>Grüße</p>";
    const docRel = "guides/calibration.md";
    assert.deepEqual(await reader.invoke("export_html", { defaultName: "notes/index.md", html, docRel }), {
      ok: true,
      value: target,
    });
    assert.equal(readFileSync(target, "utf8"), html);
    rmSync(target);
    const request = reader.dialogLog().find((r) => r.kind === "save_file");
    assert.equal(request.proposedName, "index.md.html");
    assert.equal(request.folder, join(realpathSync(folder), "guides"));
    assert.deepEqual(request.filters, [{ name: "HTML", extensions: ["html"] }]);
  });

  test("open_external asks first and refuses every other scheme", async () => {
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "ftp://x.org", "HTTP://x.org", "MAILTO:me@example.org"]) {
      assert.deepEqual(await reader.invoke("open_external", { url }), { ok: false, error: "blocked_scheme" }, url);
    }
    const before = reader.dialogLog().filter((r) => r.kind === "message").length;
    assert.equal(before, 0, "refused addresses show no dialog");
    assert.deepEqual(await reader.invoke("open_external", { url: "https://example.org/page" }), { ok: true, value: null });
    const box = reader.dialogLog().find((r) => r.kind === "message");
    assert.equal(box.title, "Open external link");
    assert.equal(box.text, "Open this link in your browser?\n\nhttps://example.org/page");
    assert.deepEqual(box.buttons, ["Open", "Cancel"]);
    assert.equal(box.defaultButton, 1, "Enter cancels");
  });

  test("an unanswered link box stops no reading, and further clicks only bring it to the front", async (t) => {
    reader.setDialogAnswers({ message: "hold" });
    const logged = reader.dialogLog().length;
    const boxes = () => reader.dialogLog().slice(logged).filter((r) => r.kind === "message");
    const openRow = (name) =>
      reader.execute((n) => [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === n).click(), name);
    await openRow("privacy.md");
    const link = '.pm-doc a[href^="https://community.wmo.int/"]';
    await reader.waitFor((s) => document.querySelector(s), { what: "the web link" }, link);
    const realClick = async () => {
      const found = await reader.cmd("POST", "/element", { using: "css selector", value: link });
      await reader.cmd("POST", `/element/${Object.values(found)[0]}/click`, {});
    };
    await realClick();
    await until(() => boxes().length > 0, "the first box", 10000);
    assert.equal(boxes().length, 1, "the first click opens a box");
    for (let i = 0; i < 3; i++) await realClick();
    // A page that asks by itself gets no second box either.
    await reader.execute(() => {
      window.__asked = [1, 2, 3, 4].map((i) => window.__PM_HOST__.invoke("open_external", { url: `https://example.org/${i}` }));
      return true;
    });
    await until(() => boxes().length >= 8, "eight asks", 10000);
    assert.deepEqual(
      boxes().map((b) => !!b.broughtToFront),
      [false, true, true, true, true, true, true, true],
      "one box; every further ask brings it to the front",
    );
    assert.equal(await reader.execute(() => window.__asked.length), 4);

    // With the box still waiting, a document and its pictures load.
    const started = Date.now();
    await openRow("hardware.md");
    await reader.waitFor(
      () =>
        document.getElementById("lessons-learned") &&
        document.querySelectorAll("img.pm-img").length === 2 &&
        [...document.querySelectorAll("img.pm-img")].every((i) => i.complete && i.naturalWidth > 0),
      { what: "hardware.md with its pictures while the box waits" },
    );
    const took = Date.now() - started;
    await reader.screenshot("link-box-waiting-document-opened");
    // The fault was "never"; the 1 s the page should take is the benchmark's business.
    assert.ok(took < 5000, `hardware.md took ${took} ms`);
    t.diagnostic(`hardware.md opened ${took} ms after the click, the link box waiting`);

    reader.setDialogAnswers({ message: 1 });
    await reader.waitFor(
      () => {
        if (!window.__settled) {
          window.__settled = [];
          window.__asked.forEach((p) => p.then((v) => window.__settled.push(v)));
        }
        return window.__settled.length === 4 && window.__settled.every((v) => v === null);
      },
      { what: "the page's own asks answered null" },
    );
  });
});
