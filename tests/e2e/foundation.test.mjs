// The reader starts on a folder, shows what get_init reports, answers host
// errors as rejected promises and keeps its pages offline.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { SAMPLES, launchReader } from "./harness.mjs";

describe("reader on samples/", () => {
  let reader;
  before(async () => {
    reader = await launchReader({ folder: SAMPLES });
  });
  after(async () => {
    await reader?.close();
  });

  test("shows the root folder from get_init at the configured size", async () => {
    const root = realpathSync(SAMPLES);
    const shown = await reader.waitFor(() => document.querySelector("[data-testid=root]")?.textContent, {
      what: "the root path on the page",
    });
    assert.equal(shown, root);
    const init = await reader.invoke("get_init", {});
    assert.deepEqual(init, { ok: true, value: { root, initialDoc: null } });
    const size = await reader.execute(() => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(size, [1280, 860]);
    await reader.screenshot("foundation-samples");
  });

  test("host errors reach the page as rejected promises with the error text", async () => {
    const cases = [
      ["open_path", {}, 'invalid argument "path" for command open_path: expected text, missing'],
      ["get_Init", {}, "unknown command: get_Init"],
      ["fs_tree", { includeData: "yes" }, 'invalid argument "includeData" for command fs_tree: expected a boolean, found text'],
    ];
    for (const [cmd, args, text] of cases) {
      assert.deepEqual(await reader.invoke(cmd, args), { ok: false, error: text }, cmd);
    }
    // Whatever a page sends, the host stays up and keeps answering.
    const odd = await reader.settle(() => window.__PM_HOST__.invoke("get_init", { self: window }));
    assert.equal(odd.ok, false);
    assert.deepEqual((await reader.invoke("get_init", { extra: [1, 2] })).ok, true);
    await reader.screenshot("foundation-errors");
  });

  test("a message nested past the bridge's bound is refused and the host answers on", async () => {
    // The message text as the page bridge would send it, built by hand: the
    // engine's own JSON.stringify gives up long before 100,000 levels.
    const post = (cmd, depth) =>
      reader.settle(
        (c, d) =>
          window.webkit.messageHandlers.pm
            .postMessage(`{"cmd":${JSON.stringify(c)},"args":{"nested":${"[".repeat(d)}${"]".repeat(d)}}}`)
            .then((text) => JSON.parse(text)),
        cmd,
        depth,
      );
    const root = realpathSync(SAMPLES);
    const init = { ok: true, value: { root, initialDoc: null } };
    const refused = { ok: false, error: "malformed bridge message" };
    for (const cmd of ["get_init", "fs_read_text", "no_such_command"]) {
      assert.deepEqual(await post(cmd, 100000), refused, cmd);
    }
    // {args: {nested: …}} adds two levels to the arrays'.
    assert.deepEqual(await post("get_init", 255), refused, "one level past the bound");
    assert.deepEqual(await post("get_init", 254), init, "at the bound");
    // Through the page bridge itself, and brackets inside text are not structure.
    assert.deepEqual(await reader.invoke("get_init", { text: "[".repeat(100000) }), init);
  });

  test("the broker reads inside the folder and refuses to leave it", async () => {
    const text = await reader.invoke("fs_read_text", { rel: "index.md" });
    assert.equal(text.ok, true, text.error);
    assert.equal(text.value, readFileSync(join(SAMPLES, "index.md"), "utf8"));
    assert.deepEqual(await reader.invoke("fs_read_text", { rel: "../README.md" }), { ok: false, error: "out_of_root" });
    // Records keep their members in the documented order on the wire.
    const keys = await reader.settle(async () => Object.keys(await window.__PM_HOST__.invoke("get_init", {})));
    assert.deepEqual(keys.value, ["root", "initialDoc"]);
    const stat = await reader.settle(async () => Object.keys(await window.__PM_HOST__.invoke("fs_stat", { rel: "index.md" })));
    assert.deepEqual(stat.value, ["size", "modifiedMs", "createdMs"]);
  });

  test("the content security policy blocks inline script and outside requests", async () => {
    const result = await reader.settle(async () => {
      const violations = [];
      document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.appendChild(script);
      let fetched = "no";
      try {
        await fetch("http://127.0.0.1:9/blocked");
        fetched = "yes";
      } catch {
        fetched = "refused";
      }
      let evaluated = "no";
      try {
        // eslint-disable-next-line no-new-func
        new Function("return 1")();
        evaluated = "yes";
      } catch {
        evaluated = "refused";
      }
      await new Promise((r) => setTimeout(r, 50));
      return { inline: window.__inlineRan === true, fetched, evaluated, violations };
    });
    assert.equal(result.ok, true, result.error);
    assert.equal(result.value.inline, false);
    assert.equal(result.value.fetched, "refused");
    assert.equal(result.value.evaluated, "refused");
    assert.ok(result.value.violations.some((d) => d.startsWith("script-src")), JSON.stringify(result.value));
    assert.ok(result.value.violations.some((d) => d.startsWith("connect-src")), JSON.stringify(result.value));
    await reader.screenshot("foundation-csp");
  });
});

describe("reader without a folder", () => {
  test("get_init answers no root and no document", async () => {
    const reader = await launchReader({ folder: "--no-folder-given" });
    try {
      await reader.waitFor(() => document.querySelector("[data-testid=root]")?.textContent, { what: "the page" });
      assert.deepEqual(await reader.invoke("get_init", {}), { ok: true, value: { root: null, initialDoc: null } });
      await reader.screenshot("foundation-no-root");
    } finally {
      await reader.close();
    }
  });
});

describe("shell operations", () => {
  test("dialogs answer through the test seam and the window title follows the page", async () => {
    const reader = await launchReader({ dialogAnswers: { open_folder: "/tmp/picked", open_file: null, message: 1 } });
    try {
      await reader.waitFor(() => document.querySelector("[data-testid=root]")?.textContent, { what: "the page" });
      const shell = (op, options) => reader.settle((o, a) => window.__PM_HOST__.shell[o](a), op, options);
      assert.deepEqual(await shell("openFolder"), { ok: true, value: "/tmp/picked" });
      assert.deepEqual(await shell("openFile", { filters: [{ name: "Markdown", extensions: ["md", "markdown"] }] }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await shell("message", { title: "Open link?", text: "x", buttons: ["Open", "Cancel"] }), {
        ok: true,
        value: 1,
      });
      assert.deepEqual(await shell("setTitle", "a.md — parchlet-markdown"), { ok: true, value: null });
      const windows = execFileSync("xdotool", ["search", "--name", "^a\\.md — parchlet-markdown$"], { encoding: "utf8" });
      assert.ok(windows.trim().length > 0, "a window carries the new title");
    } finally {
      await reader.close();
    }
  });
});
