// The preview host, playing a file browser's preview pane, shows a copy of
// samples/ through the preview library registered in a temporary user store.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { PREVIEWER, SAMPLES, launchPreview, makeHome, previewEnvironment, removeHome } from "./harness.mjs";

const HOST = join(PREVIEWER, "parchlet-markdown-preview-host");
const REGISTER = join(PREVIEWER, "parchlet-markdown-preview-register");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const TOUR = `# Preview tour

Inline math $$e^{i\\pi} + 1 = 0$$ and a block:

$$
\\int_0^1 x^2\\,dx = \\frac{1}{3}
$$

\`\`\`python
def dew_point(t, rh):
    return t - (100 - rh) / 5
\`\`\`

\`\`\`mermaid
flowchart LR
    sensor --> board --> server
\`\`\`

\`\`\`chart
{ "type": "bar", "x": "day", "y": "mm", "data": [ { "day": "Mon", "mm": 2 }, { "day": "Tue", "mm": 5 } ] }
\`\`\`

![inside](./attachments/station-sketch.png)
![above](../outside.png)
![linked out](./attachments/escape.png)

See [[Other note]], [the web](https://example.com/weather) and [hardware](hardware.md).

A [long address](${"https://example.com/" + "a".repeat(200)}).
`;
const LONG_LINK = "https://example.com/" + "a".repeat(200);

let work;
let home;
let doc;
let opened;
// The preview library laid out as a package installs it, under a prefix of
// its own: the reader of the same package is looked for in its bin/.
let prefix;

// The default application for markdown files and web addresses is a script
// that writes down what it was asked to open: the desktop's own association
// mechanism, with nothing of ours in between.
function installDefaultApplication() {
  opened = join(work, "opened.txt");
  const script = join(work, "open-recorder.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> "${opened}"\n`);
  chmodSync(script, 0o755);
  const apps = join(home, ".local/share/applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, "pm-open-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Open recorder\nExec=${script} %u\nMimeType=text/markdown;x-scheme-handler/https;\n`,
  );
  writeFileSync(
    join(home, ".config/mimeapps.list"),
    "[Default Applications]\ntext/markdown=pm-open-recorder.desktop\nx-scheme-handler/https=pm-open-recorder.desktop\n",
  );
}

const environment = (extra = {}) => previewEnvironment(home, extra);

before(() => {
  work = mkdtempSync(join(tmpdir(), "pm-preview-"));
  home = makeHome();
  const notes = join(work, "notes");
  cpSync(SAMPLES, notes, { recursive: true });
  cpSync(join(SAMPLES, "attachments/station-sketch.png"), join(work, "outside.png"));
  symlinkSync(join(work, "outside.png"), join(notes, "attachments/escape.png"));
  doc = join(notes, "preview-tour.md");
  writeFileSync(doc, TOUR);
  installDefaultApplication();
  prefix = join(work, "prefix");
  const libFolder = installLayout(prefix);
  const reg = spawnSync(join(libFolder, "parchlet-markdown-preview-register"), [], {
    env: { ...process.env, ...environment() },
    encoding: "utf8",
  });
  assert.equal(reg.status, 0, reg.stderr);
});

// Copies of the library and the registration command in PREFIX/lib/parchlet-markdown,
// the page folder linked in; answers that folder.
function installLayout(root) {
  const folder = join(root, "lib/parchlet-markdown");
  mkdirSync(folder, { recursive: true });
  for (const file of ["parchlet-markdown-preview.so", "parchlet-markdown-preview-register"]) {
    cpSync(join(PREVIEWER, file), join(folder, file));
  }
  symlinkSync(join(PREVIEWER, "preview"), join(folder, "preview"));
  return folder;
}

after(() => {
  rmSync(work, { recursive: true, force: true });
  removeHome(home);
});

function openPreview(extraEnv = {}, file = doc) {
  return launchPreview(file, { home, env: extraEnv });
}

const logLines = () => {
  try {
    return readFileSync(join(home, ".local/state/parchlet-markdown/preview.log"), "utf8").split("\n");
  } catch {
    return [];
  }
};

async function waitUntil(check, what, timeout = 15000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const v = check();
    if (v) return v;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Each feature of the renderer the preview must show, by what it leaves in the page.
const FEATURES = {
  math: "article .katex",
  "highlighted code": "article .pm-code [class^='hljs-']",
  diagram: "article .pm-diagram svg[aria-roledescription]",
  chart: "article .pm-chart svg, article .pm-chart canvas",
};

async function waitForFeatures(s) {
  for (const [what, selector] of Object.entries(FEATURES)) {
    await s.waitFor((sel) => Boolean(document.querySelector(sel)), { timeout: 30000, what }, selector);
  }
}

test("the preview renders the document with the reader's renderer, in the light and the dark theme", async () => {
  const light = await openPreview({ GTK_THEME: "Adwaita" });
  try {
    await waitForFeatures(light);
    assert.equal(await light.execute(() => document.documentElement.dataset.theme), "light");
    await light.screenshot("preview-host-light");
  } finally {
    await light.close();
  }
  const dark = await openPreview({ GTK_THEME: "Adwaita:dark" });
  try {
    await waitForFeatures(dark);
    assert.equal(await dark.execute(() => document.documentElement.dataset.theme), "dark");
    await dark.screenshot("preview-host-dark");
  } finally {
    await dark.close();
  }
});

test("zoom, pictures, wiki links, web links and the open button", async () => {
  rmSync(opened, { force: true });
  const s = await openPreview();
  try {
    await s.waitFor(() => document.querySelector("article.pm-doc h1"), { what: "the page" });
    const press = (label) => s.execute((l) => document.querySelector(`button[aria-label="${l}"]`).click(), label);
    const pct = () => s.execute(() => document.querySelector(".pm-preview__pct").textContent);
    await press("Zoom out");
    await press("Zoom out");
    assert.equal(await pct(), "80%");
    await press("Zoom out");
    assert.equal(await pct(), "80%");
    for (let i = 0; i < 20; i++) await press("Zoom in");
    assert.equal(await pct(), "250%");

    // The picture beside the document loads through the document host; the
    // one above the folder and the link leading out do not.
    const pictures = await s.waitFor(
      () => {
        const state = (alt) => {
          const img = document.querySelector(`img[alt="${alt}"]`);
          if (img) return img.complete && img.naturalWidth > 0 ? "loaded" : "pending";
          return [...document.querySelectorAll(".pm-img--broken")].some((b) => b.textContent.includes(alt)) ? "broken" : "pending";
        };
        const all = { inside: state("inside"), above: state("above"), linked: state("linked out") };
        return Object.values(all).includes("pending") ? null : all;
      },
      { what: "the three pictures to settle" },
    );
    assert.deepEqual(pictures, { inside: "loaded", above: "broken", linked: "broken" });
    assert.match(await s.execute(() => document.querySelector('img[alt="inside"]').src), /^pm-preview:\/\/preview-document\/attachments\/station-sketch\.png$/);

    assert.ok(await s.execute(() => Boolean(document.querySelector(".pm-wikilink--unresolved"))));

    // A web link asks first; Return takes the default answer, Cancel. The
    // box stays narrow for a long address: it wraps.
    const box = () => spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^parchlet-markdown$"], { encoding: "utf8" });
    for (const href of ["https://example.com/weather", LONG_LINK]) {
      await s.execute((h) => [...document.querySelectorAll("a")].find((a) => a.getAttribute("href") === h).click(), href);
      const id = await waitUntil(() => box().status === 0 && box().stdout.trim().split("\n")[0], "the confirmation box");
      const width = Number(/Geometry: (\d+)x/.exec(execFileSync("xdotool", ["getwindowgeometry", id], { encoding: "utf8" }))[1]);
      assert.ok(width < 700, `the box is ${width} px wide`);
      execFileSync("xdotool", ["windowfocus", "--sync", id, "key", "Return"]);
      await waitUntil(() => box().status !== 0, "the box to close");
    }

    // Without the reader beside the library: the default application.
    await s.execute(() => document.querySelector(".pm-preview__open").click());
    const target = await waitUntil(() => existsSync(opened) && readFileSync(opened, "utf8"), "the default application");
    // The default application is handed the file, as a path or a file URI.
    assert.ok([doc, `file://${doc}`].includes(target.trim()), `only the previewed file opens, never the web link: ${target}`);

    // With it: the reader itself, given the note as its one argument, no shell in between.
    rmSync(opened);
    const reader = join(prefix, "bin/parchlet-markdown");
    const readerSaw = join(work, "reader-args.json");
    mkdirSync(dirname(reader), { recursive: true });
    writeFileSync(reader, `#!${process.execPath}\nrequire("fs").writeFileSync(${JSON.stringify(readerSaw)}, JSON.stringify(process.argv.slice(2)));\n`);
    chmodSync(reader, 0o755);
    try {
      await s.execute(() => document.querySelector(".pm-preview__open").click());
      const args = await waitUntil(() => existsSync(readerSaw) && readFileSync(readerSaw, "utf8"), "the reader");
      assert.deepEqual(JSON.parse(args), [doc]);
      assert.ok(!existsSync(opened), "the default application is not asked when the reader is there");
    } finally {
      rmSync(reader);
    }
  } finally {
    await s.close();
  }

  const lines = await waitUntil(() => {
    const all = logLines();
    return all.some((l) => l.includes("PreviewHost: DllCanUnloadNow")) && all;
  }, "the preview host to close");
  const expected = [
    `Initialize: ${doc}`,
    "StartWebView: creating env at ",
    "controller ready",
    "OnWebViewReady: mapping ",
    "PreviewHost: DllCanUnloadNow hr=0",
  ];
  const last = lines.filter((l) => l.includes("Initialize: ")).length - 1;
  const session = lines.slice(lines.findLastIndex((l) => l.includes("Initialize: ")));
  assert.ok(last >= 0);
  let at = 0;
  for (const want of expected) {
    const found = session.findIndex((l, i) => i >= at && l.slice(13).startsWith(want));
    assert.ok(found >= 0, `log line "${want}" in order:\n${session.join("\n")}`);
    at = found + 1;
  }
  assert.ok(session.some((l) => l.endsWith("(preview.html exists=1)")));
});

test("a note too large to lay out whole: what its end defines resolves at its top, and a link there lands far down", async () => {
  const sections = 1200;
  const section = (i) => `## Stretch ${i}\n\n${"A sentence of the long note, with *emphasis*. ".repeat(28)}\n\n`;
  // Far down, with more below it than the pane holds.
  const target = sections - 10;
  const top = `# Long note\n\nSee [the far end][far end], a note[^far] and [a far stretch](#stretch-${target}).\n\n`;
  const end = "\n[far end]: https://example.com/far\n\n[^far]: Defined at the very end.\n";
  const file = join(work, "notes", "long-note.md");
  writeFileSync(file, top + Array.from({ length: sections }, (_, i) => section(i)).join("") + end);
  const s = await openPreview({}, file);
  try {
    await s.waitFor(() => Boolean(document.querySelector("article p a")), { timeout: 60000, what: "the first screen" });
    const intro = await s.execute(() => {
      const p = document.querySelector("article p");
      return { href: p.querySelector("a").getAttribute("href"), note: p.querySelector("sup a")?.getAttribute("href"), text: p.textContent };
    });
    assert.equal(intro.href, "https://example.com/far");
    assert.equal(intro.note, "#user-content-fn-far");
    assert.ok(!intro.text.includes("[the far end]"), intro.text);
    // Clicked at once: the far stretch may not have arrived yet.
    await s.execute((n) => document.querySelector(`article a[href="#stretch-${n}"]`).click(), target);
    const landed = (n) => {
      const pane = document.querySelector(".pm-preview__reader");
      const h = document.getElementById(`stretch-${n}`);
      const off = h && h.getBoundingClientRect().top - pane.getBoundingClientRect().top;
      return h !== null && !h.closest(".pm-stand-in") && off >= 0 && off <= 40;
    };
    await s.waitFor(landed, { timeout: 60000, what: "the far stretch at the top" }, target);
    // Far off, the note stands as its text.
    assert.ok(await s.execute(() => document.querySelectorAll(".pm-stand-in").length > 0));
    await sleep(1000);
    assert.ok(await s.execute(landed, target), "the far stretch stays at the top");
    await s.screenshot("preview-host-long-note");
  } finally {
    await s.close();
  }
});

test("a file of another kind gives a clear message and exit status 1", () => {
  const txt = join(work, "notes/data/field-notes.txt");
  const r = spawnSync(HOST, [txt], { env: { ...process.env, ...environment() }, encoding: "utf8" });
  assert.equal(r.status, 1);
  assert.match(r.stderr, /No preview handler is registered for "\.txt" files\./);
});

// The preview host's window, found by its title.
function previewWindow(file) {
  const title = `^${file.slice(file.lastIndexOf("/") + 1).replace(/[.]/g, "\\.")} — parchlet-markdown preview$`;
  const r = spawnSync("xdotool", ["search", "--name", title], { encoding: "utf8" });
  return r.status === 0 ? r.stdout.trim().split("\n")[0] : null;
}

test("the preview window carries the application's class and icon, and follows every size at once", async () => {
  const s = await openPreview();
  try {
    await s.waitFor(() => document.querySelector("article.pm-doc h1"), { what: "the page" });
    const win = await waitUntil(() => previewWindow(doc), "the preview window");
    // The desktop entry's StartupWMClass: docks show it under the application.
    const props = execFileSync("xprop", ["-id", win, "WM_CLASS", "_NET_WM_ICON"], { encoding: "utf8" });
    assert.match(props, /WM_CLASS\(STRING\) = "org\.parchlet\.parchlet-markdown", "org\.parchlet\.parchlet-markdown"/);
    assert.match(props, /_NET_WM_ICON\(CARDINAL\) = /, "the window has an icon");
    for (const [w, h] of [[1200, 900], [600, 450], [1000, 640]]) {
      execFileSync("xdotool", ["windowsize", "--sync", win, String(w), String(h)]);
      const size = await s.waitFor(
        (width, height) => innerWidth === width && innerHeight === height && [innerWidth, innerHeight],
        { what: `the page at ${w}×${h}` },
        w,
        h,
      );
      assert.deepEqual(size, [w, h]);
    }
  } finally {
    await s.close();
  }
});

// The preview host on FILE without WebDriver, in a home of its own: answers
// the home's log reader and a way to close it as the desktop would (SIGTERM),
// which resolves to its exit status.
function quickLook(file, { home: own = makeHome(), machineStore = "/dev/null/pm-machine" } = {}) {
  const env = {
    ...process.env,
    HOME: own,
    XDG_CONFIG_HOME: join(own, ".config"),
    XDG_DATA_HOME: join(own, ".local/share"),
    XDG_CACHE_HOME: join(own, ".cache"),
    XDG_STATE_HOME: join(own, ".local/state"),
    PM_MACHINE_REGISTRY_DIR: machineStore,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    NO_AT_BRIDGE: "1",
    GSETTINGS_BACKEND: "memory",
  };
  const stderr = [];
  const child = spawn(HOST, [file], { env, stdio: ["ignore", "ignore", "pipe"] });
  child.stderr.on("data", (d) => stderr.push(String(d)));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));
  const log = () => {
    try {
      return readFileSync(join(own, ".local/state/parchlet-markdown/preview.log"), "utf8");
    } catch {
      return "";
    }
  };
  return {
    env,
    home: own,
    log,
    stderr: () => stderr.join(""),
    async close() {
      child.kill("SIGTERM");
      const status = await Promise.race([exited, sleep(20000).then(() => "still running")]);
      if (status === "still running") child.kill("SIGKILL");
      removeHome(own);
      return status;
    },
  };
}

test("a FIFO named .md is refused with its log line, and the quick look still closes", async () => {
  const fifo = join(work, "pipe.md");
  execFileSync("mkfifo", [fifo]);
  const look = quickLook(fifo);
  try {
    await waitUntil(() => look.log().includes("(preview.html exists=1)"), "the page set up");
    assert.ok(look.log().includes(`readDocument refused (not a regular file): ${fifo}\n`), look.log());
  } finally {
    assert.equal(await look.close(), 0, "the quick look closes on SIGTERM and unloads its library");
  }
});

test("a registration whose library has gone falls back to one that works, and says so", async () => {
  // A registration for the user made from a build folder that was removed since.
  const gone = join(work, "old-build");
  const goneLibrary = join(installLayout(gone), "parchlet-markdown-preview.so");
  const staleUser = (home) => {
    const r = spawnSync(join(gone, "lib/parchlet-markdown/parchlet-markdown-preview-register"), [], {
      env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_STATE_HOME: join(home, ".local/state"), PM_MACHINE_REGISTRY_DIR: "/dev/null/pm-machine" },
      encoding: "utf8",
    });
    assert.equal(r.status, 0, r.stderr);
  };
  const note = join(work, "fallback.md");
  writeFileSync(note, "# Fallback\n");

  // A working machine-wide registration beside it: that one is used.
  const machine = join(work, "machine-etc");
  const m = spawnSync(REGISTER, [], { env: { ...process.env, PM_MACHINE_REGISTRY_DIR: machine, XDG_STATE_HOME: join(work, "state") }, encoding: "utf8" });
  assert.equal(m.status, 0, m.stderr);
  const withMachine = makeHome();
  staleUser(withMachine);
  rmSync(gone, { recursive: true });
  let look = quickLook(note, { home: withMachine, machineStore: machine });
  try {
    await waitUntil(() => look.log().includes("(preview.html exists=1)"), "the preview through the machine's registration");
    assert.match(look.log(), new RegExp(`PreviewHost: the HKEY_CURRENT_USER registration names ${goneLibrary.replace(/[.]/g, "\\.")}, which does not load: .*; using the HKEY_LOCAL_MACHINE registration of ${join(PREVIEWER, "parchlet-markdown-preview.so").replace(/[.]/g, "\\.")}\n`));
  } finally {
    assert.equal(await look.close(), 0, look.stderr());
  }

  // None that works: the library beside the preview host is registered in its place.
  installLayout(gone);
  const alone = makeHome();
  staleUser(alone);
  rmSync(gone, { recursive: true });
  const store = join(alone, ".config/parchlet-markdown/registry.reg");
  look = quickLook(note, { home: alone });
  try {
    await waitUntil(() => look.log().includes("(preview.html exists=1)"), "the preview through the new registration");
    assert.match(look.log(), /PreviewHost: no registered preview library loads \(the HKEY_CURRENT_USER registration names .*, which does not load: .*\)\n[^]*PreviewHost: registered /);
    assert.ok(readFileSync(store, "utf8").includes(join(PREVIEWER, "parchlet-markdown-preview.so")), "the user's registration now names the working library");
  } finally {
    assert.equal(await look.close(), 0, look.stderr());
  }
});
