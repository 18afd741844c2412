// The reader as a desktop meets it: `cmake --install` into a throwaway
// prefix, the desktop entry and the AppStream description as their own
// validators read them, the Debian package built from the same build, the
// file association through xdg-mime, and the installed reader (not the one in
// the build folder) showing a document in a window of the entry's class.
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { BINARY, launchReader, until } from "./harness.mjs";

const APP_ID = "org.parchlet.parchlet-markdown";
const BUILD = dirname(BINARY);
const run = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], ...options });

// The keys of one group of a desktop entry.
function entryGroup(text, group) {
  const keys = {};
  let inGroup = false;
  for (const line of text.split("\n")) {
    if (line.startsWith("[")) inGroup = line === `[${group}]`;
    else if (inGroup && line.includes("=")) keys[line.slice(0, line.indexOf("="))] = line.slice(line.indexOf("=") + 1);
  }
  return keys;
}

const firstWord = (exec) => exec.split(" ")[0];

const readOr = (file) => (existsSync(file) ? readFileSync(file, "utf8") : "");
const hasProgram = (name) => spawnSync("sh", ["-c", `command -v ${name}`]).status === 0;

// Every file and folder below DIR, as paths relative to it.
function filesBelow(dir, base = dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    const rel = path.slice(base.length + 1);
    return e.isDirectory() ? [rel + "/", ...filesBelow(path, base)] : [rel];
  });
}

describe("installed reader", () => {
  let scratch;
  let prefix;
  let entry;

  before(() => {
    scratch = realpathSync(mkdtempSync(join(tmpdir(), "pm-install-")));
    prefix = join(scratch, "usr");
    run("cmake", ["--install", BUILD, "--prefix", prefix]);
    entry = readFileSync(join(prefix, "share/applications", `${APP_ID}.desktop`), "utf8");
  });

  after(() => rmSync(scratch, { recursive: true, force: true }));

  test("the desktop entry and the AppStream description pass their validators and name what is installed", () => {
    const desktopFile = join(prefix, "share/applications", `${APP_ID}.desktop`);
    const metainfo = join(prefix, "share/metainfo", `${APP_ID}.metainfo.xml`);
    run("desktop-file-validate", [desktopFile]);
    run("appstreamcli", ["validate", "--no-net", "--explain", metainfo]);

    const keys = entryGroup(entry, "Desktop Entry");
    assert.equal(keys.GenericName, "Markdown Reader");
    assert.equal(keys.MimeType, "text/markdown;text/x-markdown;");
    assert.equal(keys.Categories, "Office;Viewer;");
    assert.equal(keys.StartupWMClass, APP_ID);
    assert.match(keys.Exec, / %f$/);
    assert.ok(existsSync(join(prefix, "bin", keys.TryExec)), "TryExec names the installed reader");
    assert.ok(existsSync(join(prefix, "bin", firstWord(keys.Exec))), "Exec names the installed reader");
    assert.ok(existsSync(join(prefix, "share/icons/hicolor/scalable/apps", `${keys.Icon}.svg`)), "the icon is in the hicolor theme");
    assert.ok(existsSync(join(prefix, "share/icons/hicolor/symbolic/apps", `${keys.Icon}-symbolic.svg`)), "and its symbolic form");
    // An action started from a menu gets no file: the quick look is a command.
    assert.equal(keys.Actions, undefined, "no desktop action that would start without a file");

    const ours = join(prefix, "lib/parchlet-markdown");
    for (const f of ["parchlet-markdown-preview.so", "parchlet-markdown-preview-host", "parchlet-markdown-preview-register", "preview/preview.html"]) {
      assert.ok(existsSync(join(ours, f)), `${f} in the library folder`);
    }
    assert.ok(existsSync(join(prefix, "bin/parchlet-markdown-preview-host")), "the quick-look command is on the PATH");
    for (const page of ["parchlet-markdown", "parchlet-markdown-preview-host"]) {
      assert.ok(existsSync(join(prefix, "share/man/man1", `${page}.1.gz`)), `a manual page for ${page}`);
    }

    const meta = readFileSync(metainfo, "utf8");
    assert.match(meta, new RegExp(`<launchable type="desktop-id">${APP_ID}\\.desktop</launchable>`));
    assert.match(meta, /<screenshot type="default">/);
    assert.match(meta, /<release version="\d+\.\d+\.\d+"/);
  });

  test("xdg-mime makes the entry the default for markdown", () => {
    const home = join(scratch, "mime-home");
    const apps = join(home, "data/applications");
    mkdirSync(apps, { recursive: true });
    mkdirSync(join(home, "config"), { recursive: true });
    writeFileSync(join(apps, `${APP_ID}.desktop`), entry);
    const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config") };
    delete env.XDG_CURRENT_DESKTOP;
    delete env.DESKTOP_SESSION;
    run("xdg-mime", ["default", `${APP_ID}.desktop`, "text/markdown"], { env });
    assert.equal(run("xdg-mime", ["query", "default", "text/markdown"], { env }).trim(), `${APP_ID}.desktop`);
  });

  test("the Debian package builds with computed dependencies and lays its files out as the entry says", () => {
    const out = join(BUILD, "package");
    rmSync(out, { recursive: true, force: true });
    run("cpack", ["--config", join(BUILD, "CPackConfig.cmake"), "-B", out], { cwd: BUILD });
    const deb = readdirSync(out).find((f) => /^parchlet-markdown_.*\.deb$/.test(f));
    assert.ok(deb, `a package in ${out}`);
    const file = join(out, deb);
    const depends = run("dpkg-deb", ["-f", file, "Depends"]);
    assert.match(depends, /libwebkit2gtk-4\.1-0/, "dependencies come from the linked libraries");
    assert.match(depends, /libgtk-3-0/);

    const root = join(scratch, "root");
    run("dpkg-deb", ["-x", file, root]);
    const keys = entryGroup(readFileSync(join(root, "usr/share/applications", `${APP_ID}.desktop`), "utf8"), "Desktop Entry");
    assert.ok(existsSync(join(root, "usr/bin", keys.TryExec)));
    assert.ok(existsSync(join(root, "usr/share/icons/hicolor/scalable/apps", `${keys.Icon}.svg`)));
    assert.ok(existsSync(join(root, "usr/share/metainfo", `${APP_ID}.metainfo.xml`)));

    // Registered for every user on configuration, taken away on removal,
    // by the command the package carries.
    const control = join(scratch, "control");
    run("dpkg-deb", ["-e", file, control]);
    const register = readFileSync(join(control, "postinst"), "utf8").match(/(\/usr\/\S+-register)/)?.[1];
    assert.ok(register && existsSync(join(root, register)), "postinst runs the packaged registration command");
    assert.match(readFileSync(join(control, "prerm"), "utf8"), new RegExp(`${register}"? --unregister`));

    if (hasProgram("lintian")) {
      // Errors and warnings fail; notes and pedantic tags do not.
      const report = spawnSync("lintian", ["--fail-on", "error,warning", "--tag-display-limit", "0", file], { encoding: "utf8" });
      assert.equal(report.status, 0, `lintian:\n${report.stdout}${report.stderr}`);
    }
  });

  test("the package's scripts register on configuration and leave nothing behind once purged", { skip: process.getuid?.() !== 0 && "registers machine-wide only as root" }, () => {
    const out = join(BUILD, "package");
    const deb = join(out, readdirSync(out).find((f) => /^parchlet-markdown_.*\.deb$/.test(f)));
    // A scratch root as dpkg --root would give the scripts: the package's
    // files in it, its scripts run with DPKG_ROOT naming it.
    const root = join(scratch, "purge-root");
    const control = join(scratch, "purge-control");
    run("dpkg-deb", ["-x", deb, root]);
    run("dpkg-deb", ["-e", deb, control]);
    mkdirSync(join(root, "etc"));
    const packaged = new Set(filesBelow(root));
    const home = join(scratch, "purge-home");
    mkdirSync(home);
    const store = join(root, "etc/parchlet-markdown");
    const env = { ...process.env, DPKG_ROOT: root, HOME: home, PM_MACHINE_REGISTRY_DIR: store };
    delete env.XDG_STATE_HOME;
    delete env.XDG_CONFIG_HOME;
    const script = (name, ...args) => run("sh", [join(control, name), ...args], { env });

    script("postinst", "configure");
    assert.match(readOr(join(store, "registry.reg")), /parchlet-markdown-preview\.so/, "registered machine-wide");
    script("prerm", "remove");
    assert.doesNotMatch(readOr(join(store, "registry.reg")), /parchlet-markdown-preview\.so/, "removal unregisters");
    script("postrm", "remove");
    script("postrm", "purge");
    assert.deepEqual(filesBelow(root).filter((f) => !packaged.has(f)), [], "no file of the scripts is left in the root");
    assert.deepEqual(filesBelow(home), [], "nothing is written to the home folder");
  });

  test("the installed quick-look command registers the preview handler for the user on first run and previews", async () => {
    const home = join(scratch, "quick-look-home");
    const env = {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_STATE_HOME: join(home, "state"),
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      // The machine store out of reach, even for root (a folder below a
      // file), as it is for a user without rights.
      PM_MACHINE_REGISTRY_DIR: join(scratch, "quick.md", "etc"),
      WEBKIT_DISABLE_COMPOSITING_MODE: "1",
      NO_AT_BRIDGE: "1",
      GSETTINGS_BACKEND: "memory",
    };
    const note = join(scratch, "quick.md");
    writeFileSync(note, "# Quick look\n");
    const host = spawn(join(prefix, "bin/parchlet-markdown-preview-host"), [note], { env, stdio: "ignore" });
    const exited = new Promise((resolve) => host.on("exit", (code) => resolve(code)));
    try {
      const store = join(home, "config/parchlet-markdown/registry.reg");
      const log = join(home, "state/parchlet-markdown/preview.log");
      await until(() => readOr(store).includes(join(prefix, "lib/parchlet-markdown/parchlet-markdown-preview.so")), "the user registration", 60000);
      await until(() => readOr(log).includes("preview.html exists=1"), "the preview page found beside the installed library", 60000);
    } finally {
      host.kill("SIGTERM");
    }
    assert.equal(await exited, 0, "the preview closes and its library can be unloaded");
  });

  test("the installed reader shows a document in a window of the entry's class", async () => {
    const folder = realpathSync(mkdtempSync(join(scratch, "notes-")));
    writeFileSync(join(folder, "hello.md"), "# Installed\n\nRead from the install prefix.\n");
    const reader = await launchReader({ folder: join(folder, "hello.md"), binary: join(prefix, "bin/parchlet-markdown") });
    try {
      await reader.waitFor(() => document.querySelector(".pm-doc h1")?.textContent === "Installed", { what: "the document" });
      const wmClass = entryGroup(entry, "Desktop Entry").StartupWMClass;
      const windows = run("xdotool", ["search", "--onlyvisible", "--class", `^${wmClass.replace(/\./g, "\\.")}$`]).trim();
      assert.ok(windows.length > 0, "a visible window carries the entry's class");
      await reader.screenshot("installed-reader");
    } finally {
      await reader.close();
    }
  });
});
