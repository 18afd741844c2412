// The source split on the generated 2 MB document (some 36,000 lines), in
// the real reader under Xvfb, driven through WebDriver:
//  - the reading pane scrolled alone (split off), the part of a scroll
//    frame that is the reading pane's own;
//  - turning the source view on: time until its first screen of lines is
//    painted, and until the reading pane has re-wrapped to its half (median
//    of ROUNDS switches);
//  - scrolling either pane continuously (a step every frame): the longest
//    stretch the page's main thread was busy, and the 95th percentile and
//    the largest cost of the scroll handlers; and the source pane once more
//    with the sync muted, its own part.
// A busy stretch is the gap between two turns of a message loop that runs
// beside the page; it covers script, layout and painting alike. The engine
// gives the page its clock in whole milliseconds.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/source/run.mjs [ROUNDS] [SIZE_KB]
// (ROUNDS 3 and SIZE_KB 2048 by default, the 2 MB document; after a build;
// PM_BINARY names another reader executable; the run stops itself after
// PM_BENCH_LIMIT_S seconds, 1800 by default, with the figures it has)
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeDoc } from "../renderer/make-doc.mjs";
import { launchReader } from "../../tests/e2e/harness.mjs";
import { startTurnProbe } from "../../tests/e2e/probe.mjs";

const rounds = Number(process.argv[2] ?? 3);
const sizeKb = Number(process.argv[3] ?? 2048);
// Frames per scroll run: two seconds at sixty frames a second.
const FRAMES = 120;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const log = (what) => process.stderr.write(`${new Date().toISOString().slice(11, 19)} ${what}\n`);
const ms = (n) => `${n.toFixed(1)} ms`;
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const limitS = Number(process.env.PM_BENCH_LIMIT_S ?? 1800);

const folder = mkdtempSync(join(tmpdir(), "pm-source-bench-"));
const text = makeDoc(20260106, sizeKb * 1024);
writeFileSync(join(folder, "doc.md"), text);
const lineCount = text.split("\n").length;

// Page side: times every scroll listener the sync adds to either pane.
function instrument() {
  const costs = (window.__pmScrollCosts = []);
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    const pane = this instanceof Element && (this.classList.contains("pm-reader") || this.classList.contains("pm-source"));
    if (type !== "scroll" || !pane || typeof listener !== "function") return add.call(this, type, listener, options);
    if (!listener.__pmTimed) {
      listener.__pmTimed = function (event) {
        if (window.__pmMuteSync) return;
        const t = performance.now();
        listener.call(this, event);
        costs.push(performance.now() - t);
      };
    }
    return add.call(this, type, listener.__pmTimed, options);
  };
  const remove = EventTarget.prototype.removeEventListener;
  EventTarget.prototype.removeEventListener = function (type, listener, options) {
    return remove.call(this, type, listener?.__pmTimed ?? listener, options);
  };
}

// Clicks the toggle and answers once the pane's first screen is filled and
// painted (the frame after the one that found it full), and once the
// reading pane has taken its half and been laid out at that width.
function switchOn(done) {
  const t0 = performance.now();
  let first = null;
  let written = null;
  const watch = new MutationObserver(() => {
    if (written === null && document.querySelector(".pm-source__line")) {
      written = performance.now() - t0;
      watch.disconnect();
    }
  });
  watch.observe(document.querySelector(".pm-split"), { childList: true, subtree: true });
  document.querySelector('[aria-label="Toggle markdown source"]').click();
  const check = () => {
    const pane = document.querySelector(".pm-source");
    const lines = pane?.querySelectorAll(".pm-source__line");
    const last = lines?.[lines.length - 1];
    if (first === null && last && last.getBoundingClientRect().bottom >= pane.getBoundingClientRect().bottom) {
      requestAnimationFrame(() => {
        first = performance.now() - t0;
        requestAnimationFrame(check);
      });
    } else if (first !== null && !document.querySelector(".pm-split.is-overlaid")) {
      void document.querySelector(".pm-reader").getBoundingClientRect();
      requestAnimationFrame(() => done({ written, first, split: performance.now() - t0 }));
    } else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

// Scrolls one pane a step each frame for `frames` frames, with the message
// loop that finds busy stretches already turning; only the scroll's count.
function scrollRun(selector, frames, step, done) {
  const pane = document.querySelector(selector);
  window.__pmScrollCosts.length = 0;
  window.__pmTurns.spans.length = 0;
  let n = 0;
  const tick = () => {
    pane.scrollTop += step;
    if (++n < frames) requestAnimationFrame(tick);
    else requestAnimationFrame(() => done({ longest: window.__pmTurns.stop(), costs: [...window.__pmScrollCosts] }));
  };
  requestAnimationFrame(tick);
}

const scrollFigures = (name, r) => {
  const costs = r.costs.sort((a, b) => a - b);
  const p95 = costs[Math.floor(0.95 * (costs.length - 1))] ?? 0;
  const handlers = costs.length ? `; scroll handlers: ${costs.length} calls, p95 ${ms(p95)}, max ${ms(costs[costs.length - 1])}` : "";
  console.log(`scrolling the ${name} (${FRAMES} frames): longest main-thread stretch ${ms(r.longest)}${handlers}`);
};

console.log(`load average at the start: ${load()}`);
const reader = await launchReader({ folder });
const limit = setTimeout(async () => {
  console.log(`stopped after the time limit of ${limitS} s, with the figures above (load average ${load()})`);
  await reader.close();
  rmSync(folder, { recursive: true, force: true });
  process.exit(2);
}, limitS * 1000);
try {
  await reader.cmd("POST", "/timeouts", { script: limitS * 1000 });
  await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree", timeout: 60000 });
  await reader.execute(instrument);
  await reader.execute(`window.__pmSwitchOn = ${switchOn}; window.__pmScrollRun = ${scrollRun};`);
  await reader.execute(() => [...document.querySelectorAll(".pm-tree__file")].find((b) => b.textContent.includes("doc.md")).click());
  log("opening the document");
  // Rendered once the document has stopped growing for two seconds.
  let height = -1;
  for (let still = 0; still < 4; ) {
    await sleep(500);
    const h = await reader.execute(() => (document.querySelector("[data-testid=doc] [data-source-line]") ? document.querySelector(".pm-reader").scrollHeight : 0));
    still = h > 0 && h === height ? still + 1 : 0;
    height = h;
  }
  log(`rendered, ${height} px tall`);
  const scroll = async (selector) => {
    await reader.execute((s) => (document.querySelector(s).scrollTop = 0), selector);
    await sleep(1000);
    await reader.execute(startTurnProbe);
    const r = await reader.settle((s, frames) => new Promise((done) => window.__pmScrollRun(s, frames, 60, done)), selector, FRAMES);
    if (!r.ok) throw new Error(r.error);
    return r.value;
  };
  scrollFigures("reading pane alone, split off", await scroll(".pm-reader"));

  // The pane reads the file itself; its first screen cannot come before that answer.
  const reads = [];
  for (let i = 0; i < 3; i++) {
    const r = await reader.settle(async () => {
      const t0 = performance.now();
      await window.__PM_HOST__.invoke("fs_read_text", { rel: "doc.md" });
      return performance.now() - t0;
    });
    if (!r.ok) throw new Error(r.error);
    reads.push(r.value);
  }
  console.log(`reading the file through the host: median ${ms(median(reads))}`);

  const writes = [];
  const firsts = [];
  const splits = [];
  for (let i = 0; i < rounds; i++) {
    const r = await reader.settle(() => new Promise(window.__pmSwitchOn));
    if (!r.ok) throw new Error(r.error);
    writes.push(r.value.written);
    firsts.push(r.value.first);
    splits.push(r.value.split);
    log(`first lines written ${ms(r.value.written)}, first screen ${ms(r.value.first)}, reading pane re-wrapped at ${ms(r.value.split)}`);
    await reader.waitFor((n) => document.querySelectorAll(".pm-source__line").length === n, { what: "every line", timeout: limitS * 1000 }, lineCount);
    await sleep(1500);
    if (i < rounds - 1) {
      await reader.execute(() => document.querySelector('[aria-label="Toggle markdown source"]').click());
      await reader.waitFor(() => !document.querySelector(".pm-source"), { what: "the source gone", timeout: limitS * 1000 });
      await sleep(500);
    }
  }
  const runs = (xs) => xs.map((x) => x.toFixed(0)).join(", ");
  console.log(`source first screen after switching on (${lineCount} lines, ${(text.length / 1048576).toFixed(1)} MB): median ${ms(median(firsts))} (runs: ${runs(firsts)})`);
  console.log(`  of which until its first lines were written: median ${ms(median(writes))} (runs: ${runs(writes)})`);
  console.log(`reading pane re-wrapped to its half after switching on: median ${ms(median(splits))} (runs: ${runs(splits)})`);

  for (const [name, selector] of [["reading pane", ".pm-reader"], ["source pane", ".pm-source"]]) scrollFigures(name, await scroll(selector));
  // The source pane's own share: the same run with the sync's listeners
  // muted, so that the reading pane stays where it is.
  await reader.execute(() => (window.__pmMuteSync = true));
  scrollFigures("source pane alone, sync muted", await scroll(".pm-source"));
  console.log(`load average at the end: ${load()}`);
} finally {
  clearTimeout(limit);
  await reader.close();
  rmSync(folder, { recursive: true, force: true });
}
