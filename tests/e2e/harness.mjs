// Starts the real reader under WebKitWebDriver and drives it over plain
// WebDriver HTTP. Each reader gets its own temporary home, so settings and
// local storage never leak between tests or into the user's.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

export const BINARY = process.env.PM_BINARY ?? new URL("../../build/parchlet-markdown", import.meta.url).pathname;
export const SAMPLES = process.env.PM_SAMPLES ?? new URL("../../samples", import.meta.url).pathname;
export const OUTPUT = process.env.PM_TEST_OUTPUT ?? new URL("../../test-output/e2e", import.meta.url).pathname;
// The preview's programs and its page folder, built beside the reader.
export const PREVIEWER = process.env.PM_PREVIEWER_DIR ?? join(dirname(BINARY), "previewer");
const AUTOMATION_NAME = "parchlet-markdown";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function request(base, method, path, body, signal) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal,
  });
  const json = await res.json().catch(() => ({}));
  if (!res.ok) {
    const v = json.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${v.error ?? res.status} ${v.message ?? ""}`);
  }
  return json.value;
}

// A fresh home folder for a reader. Pass it to launchReader as `home` to run
// readers one after another on the same settings and local storage; its
// creator removes it with removeHome.
// Polls a condition of the test's own side (a file, a window; `check` may
// answer a promise) until it holds; the reader's own conditions go through
// ReaderSession.waitFor.
export async function until(check, what, timeout = 30000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (await check()) return;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), "pm-e2e-"));
  for (const d of [".config", ".local/share", ".cache", ".local/state"]) mkdirSync(join(home, d), { recursive: true });
  return home;
}

export function removeHome(home) {
  rmSync(home, { recursive: true, force: true });
}

// Launches the reader on `folder`. `dialogAnswers` (an object) answers the
// native dialogs through the reader's test seam. Without `home` the reader
// gets a temporary home of its own, removed on close. `binary` starts another
// program in the reader's place (a wrapper around it). `env` adds to the
// reader's environment (PM_PRINT_TO_PDF, the print seam).
export async function launchReader(options = {}) {
  try {
    return await launchOnce(options);
  } catch (e) {
    // An X server under load now and then refuses a connection; the reader
    // then says so and exits. Once more is enough to tell that from a reader
    // that cannot start.
    if (!e.displayRefused) throw e;
    await sleep(1000);
    return launchOnce(options);
  }
}

// The reader's own line when it cannot reach the display.
const DISPLAY_REFUSED = /cannot open display/;
// The driver waits for a browser that has already exited; session creation
// would then hang until the HTTP client gives up, minutes later.
const SESSION_TIMEOUT_MS = 60000;

async function launchOnce({
  folder = SAMPLES,
  args = [],
  dialogAnswers,
  home: sharedHome,
  binary = BINARY,
  browserName = AUTOMATION_NAME,
  env = {},
} = {}) {
  const home = sharedHome ?? makeHome();
  const extra = [];
  let answersFile;
  if (dialogAnswers) {
    answersFile = join(home, "dialog-answers.json");
    writeFileSync(answersFile, JSON.stringify(dialogAnswers));
    extra.push(`--dialog-answers=${answersFile}`);
  }
  const port = await freePort();
  const driverLog = [];
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      XDG_STATE_HOME: join(home, ".local/state"),
      WEBKIT_DISABLE_COMPOSITING_MODE: "1",
      NO_AT_BRIDGE: "1",
      GSETTINGS_BACKEND: "memory",
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  // The reader's output reaches the driver's: a reader that exits before its
  // session exists is seen here, and the session request stops waiting.
  const creating = new AbortController();
  const onOutput = (d) => {
    driverLog.push(String(d));
    if (/error while running/.test(String(d))) creating.abort();
  };
  driver.stdout.on("data", onOutput);
  driver.stderr.on("data", onOutput);
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      const status = await request(base, "GET", "/status");
      if (status.ready !== false) break;
    } catch (e) {
      if (i > 100) {
        driver.kill();
        throw new Error(`WebKitWebDriver did not start: ${e.message}\n${driverLog.join("")}`);
      }
    }
    await sleep(100);
  }
  let created;
  const giveUp = setTimeout(() => creating.abort(), SESSION_TIMEOUT_MS);
  try {
    created = await request(
      base,
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: {
            browserName,
            "webkitgtk:browserOptions": { binary, args: ["--automation", ...extra, ...args, folder] },
          },
        },
      },
      creating.signal,
    );
  } catch (e) {
    driver.kill();
    if (!sharedHome) removeHome(home);
    const log = driverLog.join("");
    const failure = new Error(`the reader did not start: ${e.message}\n${log}`);
    failure.displayRefused = DISPLAY_REFUSED.test(log);
    throw failure;
  } finally {
    clearTimeout(giveUp);
  }
  return new ReaderSession(base, created.sessionId, driver, home, answersFile, driverLog, !sharedHome);
}

// The preview's environment in `home` (its settings and log there), for
// its registration command and its host alike; `extra` adds to it.
export function previewEnvironment(home, extra = {}) {
  return {
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_STATE_HOME: join(home, ".local/state"),
    // A machine store that cannot be written, so registration goes to the user's.
    PM_MACHINE_REGISTRY_DIR: "/dev/null/pm-machine",
    ...extra,
  };
}

// Starts the preview host on `file` under WebDriver, as a file browser's
// preview pane would, in `home`, where the preview library is registered.
export function launchPreview(file, { home, env = {} }) {
  return launchReader({
    binary: join(PREVIEWER, "parchlet-markdown-preview-host"),
    folder: file,
    home,
    browserName: "parchlet-markdown-preview",
    env: previewEnvironment(home, env),
  });
}

export class ReaderSession {
  constructor(base, id, driver, home, answersFile, log, ownsHome = true) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.home = home;
    this.answersFile = answersFile;
    this.log = log;
    this.ownsHome = ownsHome;
  }

  cmd(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  // Runs `fn` (a function or its source) in the page and answers its result.
  execute(fn, ...args) {
    const body = typeof fn === "function" ? `return (${fn}).apply(null, arguments);` : fn;
    return this.cmd("POST", "/execute/sync", { script: body, args });
  }

  // Runs an async function in the page and answers what its promise settles to,
  // as {ok, value} or {ok: false, error}.
  settle(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: typeof error === "string" ? error : String(error && error.message || error) }));`;
    return this.cmd("POST", "/execute/async", { script, args });
  }

  // Further WebDriver commands go to the window with this handle.
  async switchTo(handle) {
    await this.cmd("POST", "/window", { handle });
  }

  // Requests the dialogs made so far, one object each (kind, title, text…).
  dialogLog() {
    try {
      return readFileSync(`${this.answersFile}.log`, "utf8").trim().split("\n").filter(Boolean).map((l) => JSON.parse(l));
    } catch {
      return [];
    }
  }

  setDialogAnswers(answers) {
    writeFileSync(this.answersFile, JSON.stringify(answers));
  }

  invoke(cmd, args) {
    return this.settle((c, a) => window.__PM_HOST__.invoke(c, a), cmd, args);
  }

  async waitFor(fn, { timeout = 10000, what = "condition" } = {}, ...args) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.execute(fn, ...args);
        if (last) return last;
      } catch (e) {
        last = e.message;
      }
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
  }

  // Waits until what `fn` answers in the page (compared as JSON) has stayed
  // the same over `frames` frames in a row, and answers it: for a place that
  // the page settles into (a scroll position after pictures, a zoom, a
  // reload) and for checking that nothing moves any more after a step.
  async steady(fn, { frames = 10, timeout = 10000, what = "a steady value" } = {}, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      const read = () => JSON.stringify((${fn}).apply(null, args));
      const end = performance.now() + ${timeout};
      let last = read();
      let same = 0;
      const tick = () => {
        const now = read();
        same = now === last ? same + 1 : 0;
        last = now;
        if (same >= ${frames}) done({ ok: true, value: now === undefined ? undefined : JSON.parse(now) });
        else if (performance.now() > end) done({ ok: false, last: now });
        else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);`;
    const answer = await this.cmd("POST", "/execute/async", { script, args });
    if (!answer.ok) throw new Error(`timed out waiting for ${what} to hold still (last: ${answer.last})`);
    return answer.value;
  }

  // A picture of the X screen the reader runs on. WebKitWebDriver's own
  // screenshot never answers while compositing is off, and shows a blank page
  // while it is on, so the display itself is photographed.
  async screenshot(name) {
    await new Promise((r) => setTimeout(r, 300));
    mkdirSync(OUTPUT, { recursive: true });
    const file = join(OUTPUT, `${name}.png`);
    execFileSync("import", ["-window", "root", file], { env: process.env, stdio: "ignore" });
    return file;
  }

  async close() {
    try {
      await this.cmd("DELETE", "");
    } catch {
      // the reader may already be gone
    }
    this.driver.kill();
    await new Promise((r) => (this.driver.exitCode !== null ? r() : this.driver.once("exit", r)));
    if (this.ownsHome) removeHome(this.home);
  }
}
