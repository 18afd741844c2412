// Large documents in the real reader (WebKitGTK, driven through WebDriver),
// from a click on a link to the document: first screen, the longest stretch
// the page's thread was busy, the whole document on the page, and a reload
// after a one-line edit; against the engine's static-page floor (the same
// finished markup inserted at once and laid out in full) in the same run.
// Prints medians and ratios. After a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/reader/run.mjs [ROUNDS] [--composited] [--huge[=10,30,100]]
// With --huge, the 2 MB document concatenated to 10, 30 and 100 MB instead:
// first screen, the longest stretch and how many stretches passed 50 and
// 100 ms while it loads (for at most HUGE_CAP_MS), whether it became whole,
// a jump to the last heading, the find bar's count for a word of the last
// paragraph, frames while scrolling on without a stop, and the web
// process's memory after the load, after visiting it end to end and back on
// the index; then the 10 MB document opened five times in a row.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeDoc } from "../renderer/make-doc.mjs";
import { launchReader } from "../../tests/e2e/harness.mjs";
import { webProcessMb } from "../web_process_memory.mjs";

const flags = new Set(process.argv.slice(2).filter((a) => a.startsWith("--")));
const rounds = Number(process.argv.slice(2).find((a) => !a.startsWith("--")) ?? 3);
// The tests' harness turns the engine's compositing off so that screenshots
// show the current page; a reader as people start it paints with it on.
const env = flags.has("--composited") ? { WEBKIT_DISABLE_COMPOSITING_MODE: "0" } : {};
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// --huge=10,30 takes only those sizes (a build without the windowed mode
// would need many gigabytes for 100 MB).
const hugeFlag = [...flags].find((f) => f === "--huge" || f.startsWith("--huge="));
const huge = hugeFlag !== undefined;
const hugeSizes = hugeFlag?.includes("=") ? hugeFlag.split("=")[1].split(",") : ["10", "30", "100"];
const HUGE_CAP_MS = 120_000;
const twoMb = () => makeDoc(20260106, 2 * 1024 * 1024);
// The last paragraph's word occurs nowhere else.
const LAST_WORD = "zephyrquill";
const LAST_HEADING = "The very last section";
const hugeDoc = (times) => `${twoMb().repeat(times)}\n## ${LAST_HEADING}\n\nOnly here: ${LAST_WORD}.\n`;
const docs = huge
  ? [
      // Only when asked for (--huge=2): the same measures below the windowed mode's threshold.
      ["2 MB", "doc-2m.md", hugeDoc(1)],
      ["10 MB", "doc-10m.md", hugeDoc(5)],
      ["30 MB", "doc-30m.md", hugeDoc(15)],
      ["100 MB", "doc-100m.md", hugeDoc(50)],
    ].filter(([label]) => hugeSizes.includes(label.split(" ")[0]))
  : [
      ["200 KB", "doc-200k.md", makeDoc(20260105, 200 * 1024)],
      ["2 MB", "doc-2m.md", twoMb()],
    ];

const root = mkdtempSync(join(tmpdir(), "pm-reader-bench-"));
for (const [, name, text] of docs) writeFileSync(join(root, name), text);
writeFileSync(join(root, "index.md"), `# Index\n\n${docs.map(([, name]) => `[${name}](${name})`).join("\n\n")}\n`);

// Runs in the page: clicks the link, then watches with a 16 ms timer until
// the document is whole; answers the times in milliseconds from the click.
async function follow(name, capMs = 300_000, busyOnly = false) {
  const pane = document.querySelector(".pm-reader");
  const gaps = [];
  let last = performance.now();
  const timer = setInterval(() => {
    const now = performance.now();
    gaps.push(now - last);
    last = now;
  }, 16);
  const link = [...document.querySelectorAll(".pm-doc a")].find((a) => a.textContent === name);
  const start = performance.now();
  link.click();
  let first = null;
  let whole = null;
  // The footnotes' label is a heading for screen readers only, never in the outline.
  const lastHeading = () => [...document.querySelectorAll(".pm-doc h2, .pm-doc h3")].filter((h) => !h.classList.contains("pm-visually-hidden")).at(-1)?.textContent.trim();
  while (performance.now() - start < capMs) {
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const heading = document.querySelector(".pm-doc h2");
    if (first === null && heading && heading.getBoundingClientRect().top < pane.getBoundingClientRect().bottom) first = performance.now() - start;
    const article = document.querySelector(".pm-doc");
    if (busyOnly && first !== null && !article.hasAttribute("aria-busy")) {
      whole = performance.now() - start;
      break;
    }
    if (busyOnly) continue;
    const outline = [...document.querySelectorAll(".pm-outline__item")].at(-1)?.textContent;
    if (first !== null && !article.hasAttribute("aria-busy") && article.querySelector(".footnotes") && outline === lastHeading()) {
      whole = performance.now() - start;
      break;
    }
  }
  clearInterval(timer);
  return { first, whole, longest: Math.max(...gaps) - 16, over50: gaps.filter((g) => g - 16 > 50).length, over100: gaps.filter((g) => g - 16 > 100).length };
}

// Runs in the page: the finished markup inserted at once into a fresh
// article that skips nothing, laid out in full and painted.
async function floor() {
  const pane = document.querySelector(".pm-reader");
  const html = document.querySelector(".pm-doc").innerHTML;
  const style = document.createElement("style");
  style.textContent = ".pm-floor > * { content-visibility: visible !important; }";
  document.head.append(style);
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const start = performance.now();
  const article = document.createElement("article");
  article.className = "pm-doc pm-floor";
  article.innerHTML = html;
  pane.append(article);
  void article.offsetHeight;
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const ms = performance.now() - start;
  article.remove();
  style.remove();
  return ms;
}

// Runs in the page: "Reload" on the changed banner, until the edit is on the
// page and the document is whole. The edit is looked for in the block that
// starts on `line`: reading the whole article's text on every frame would
// itself hold the page for tens of milliseconds a frame on 2 MB.
async function reload(marker, line) {
  const start = performance.now();
  document.querySelector(".pm-changed .pm-btn--primary").click();
  while (performance.now() - start < 300_000) {
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const article = document.querySelector(".pm-doc");
    if (article.hasAttribute("aria-busy")) continue;
    const block = article.querySelector(`[data-source-line="${line}"]`);
    if ((block ?? article).textContent.includes(marker)) return performance.now() - start;
  }
  return null;
}

// Runs in the page: a click on the outline's last entry, until the heading
// it names stands near the top of the pane; answers the time from the click.
async function jumpToLast(last) {
  const pane = document.querySelector(".pm-reader");
  // A long outline draws only the entries in the rail's view.
  const rail = document.querySelector(".pm-rail");
  rail.scrollTop = rail.scrollHeight;
  const shown = performance.now();
  const lastItem = () => [...document.querySelectorAll(".pm-outline__item")].at(-1);
  while (lastItem()?.textContent !== last && performance.now() - shown < 5000) await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const item = lastItem();
  const text = item.textContent.trim();
  const start = performance.now();
  item.click();
  while (performance.now() - start < 60_000) {
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const heading = [...document.querySelectorAll(".pm-doc h1, .pm-doc h2, .pm-doc h3")].findLast((h) => h.textContent.trim() === text);
    const top = heading?.getBoundingClientRect().top - pane.getBoundingClientRect().top;
    if (heading && top >= -2 && top < pane.clientHeight / 2) return performance.now() - start;
  }
  return null;
}

// Runs in the page: the find bar's field takes the word at once, as a
// paste would; answers the time until the counter shows the word found.
async function findCount(word) {
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "f", ctrlKey: true, bubbles: true }));
  const start = performance.now();
  let input = null;
  while (!(input = document.querySelector(".pm-search__input")) && performance.now() - start < 10_000) await new Promise((r) => setTimeout(r, 10));
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const typed = performance.now();
  set.call(input, word);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  while (performance.now() - typed < 60_000) {
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const count = document.querySelector(".pm-search__count")?.textContent ?? "";
    if (/^\d+\/[1-9]/.test(count)) {
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      return { ms: performance.now() - typed, count: count.match(/^\d+\/\d+/)[0] };
    }
  }
  return { ms: null, count: null };
}

// Runs in the page: the pane scrolled on by `step` px every frame for
// `frames` frames from `from` (a share of the way down); answers the
// longest frame and the 95th percentile, in milliseconds.
async function scrollFrames(from, step, frames) {
  const pane = document.querySelector(".pm-reader");
  pane.scrollTop = from * (pane.scrollHeight - pane.clientHeight);
  await new Promise((r) => setTimeout(r, 1500));
  const gaps = [];
  let last = await new Promise((r) => requestAnimationFrame(r));
  for (let i = 0; i < frames; i++) {
    pane.scrollTop += step;
    const now = await new Promise((r) => requestAnimationFrame(r));
    gaps.push(now - last);
    last = now;
  }
  gaps.sort((a, b) => a - b);
  return { longest: gaps.at(-1), p95: gaps[Math.floor(gaps.length * 0.95)] };
}

// Runs in the page: the pane at `places` places evenly from the top to the
// end, each held until the units there are themselves.
async function visitAll(places) {
  const pane = document.querySelector(".pm-reader");
  for (let i = 0; i <= places; i++) {
    pane.scrollTop = (i / places) * (pane.scrollHeight - pane.clientHeight);
    await new Promise((r) => setTimeout(r, 150));
  }
}

const mb = (x) => `${x.toFixed(0)} MB`;
const ms = (x) => (x === null || x === undefined ? "never" : `${x.toFixed(0)} ms`);

// The web process's memory once the engine had a few seconds to give back.
async function settledMb() {
  await new Promise((r) => setTimeout(r, 5000));
  return webProcessMb();
}

async function hugeRuns(reader, openIndex) {
  await openIndex();
  const start = await settledMb();
  for (const [label, name] of docs) {
    await openIndex();
    const before = webProcessMb();
    const shown = await reader.settle(follow, name, HUGE_CAP_MS, true);
    if (!shown.ok) throw new Error(shown.error);
    const loaded = webProcessMb();
    const jump = await reader.settle(jumpToLast, LAST_HEADING);
    const found = await reader.settle(findCount, LAST_WORD);
    const frames = await reader.settle(scrollFrames, 0.5, 40, 600);
    await reader.settle(visitAll, 40);
    const visited = webProcessMb();
    await openIndex();
    const back = await settledMb();
    const { first, whole, longest, over50, over100 } = shown.value;
    console.log(
      [
        `${label}:`,
        `  first screen ${ms(first)}`,
        `  longest busy stretch while rendering ${ms(longest)}; ${over50} stretches over 50 ms, ${over100} over 100 ms`,
        `  whole document ${whole === null ? `not whole after ${HUGE_CAP_MS / 1000} s` : ms(whole)}`,
        `  jump to the last heading from the outline ${jump.value === null ? "did not land" : ms(jump.value)}`,
        `  find bar count for the last paragraph's word ${ms(found.value.ms)} (${found.value.count})`,
        `  scrolling on, 40 px a frame for 600 frames: longest frame ${ms(frames.value.longest)}, 95th percentile ${ms(frames.value.p95)}`,
        `  web process memory ${mb(before)} before, ${mb(loaded)} after the load, ${mb(visited)} after visiting it end to end, ${mb(back)} back on the index (${mb(start)} at the start)`,
      ].join("\n"),
    );
  }
  const reopened = [];
  for (let i = 0; i < 5; i++) {
    await openIndex();
    const shown = await reader.settle(follow, docs[0][1], HUGE_CAP_MS, true);
    if (!shown.ok) throw new Error(shown.error);
    reopened.push(`${ms(shown.value.whole)} / ${ms(shown.value.longest)} / ${mb(webProcessMb())}`);
  }
  await openIndex();
  console.log(`${docs[0][0]} opened five times (whole / longest stretch / memory after): ${reopened.join(", ")}; ${mb(await settledMb())} back on the index`);
}

const reader = await launchReader({ folder: root, env });
try {
  await reader.cmd("POST", "/timeouts", { script: 600_000 });
  await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree" });
  const openIndex = async () => {
    await reader.execute(() => [...document.querySelectorAll(".pm-tree__file")].find((b) => b.textContent.includes("index.md")).click());
    await reader.waitFor(() => document.querySelector("[data-testid=doc] h1")?.textContent === "Index", { what: "the index" });
  };
  console.log(`reader benchmark: ${huge ? "huge documents, one round" : `${rounds} rounds, medians`}, compositing ${env.WEBKIT_DISABLE_COMPOSITING_MODE ? "on" : "off"}; indicative when the machine is shared`);
  if (huge) await hugeRuns(reader, openIndex);
  else for (const [label, name, text] of docs) {
    const runs = [];
    for (let i = 0; i < rounds; i++) {
      await openIndex();
      const shown = await reader.settle(follow, name);
      if (!shown.ok) throw new Error(shown.error);
      // One line in the middle changes on disk; the banner offers the reload.
      // Timed before the floor: inserting and dropping the floor's copy of
      // the whole page leaves the engine collecting and laying out after it,
      // which is nothing a reload meets in use.
      const lines = text.split("\n");
      const at = lines.findIndex((l, k) => k > lines.length / 2 && /^[A-Z]/.test(l));
      const marker = `edited-${i}-${Date.now()}`;
      lines[at] = `${lines[at]} ${marker}`;
      let first = at;
      while (first > 0 && lines[first - 1].trim() !== "") first--;
      writeFileSync(join(root, name), lines.join("\n"));
      await reader.waitFor(() => document.querySelector(".pm-changed"), { what: "the changed banner" });
      const reloaded = await reader.settle(reload, marker, first + 1);
      const base = await reader.settle(floor);
      writeFileSync(join(root, name), text);
      await reader.waitFor(() => document.querySelector(".pm-changed"), { what: "the banner again" });
      runs.push({ ...shown.value, floor: base.value, reload: reloaded.value });
    }
    const m = (k) => median(runs.map((r) => r[k]));
    const ratio = median(runs.map((r) => r.whole / r.floor));
    console.log(
      [
        `${label}:`,
        `  first screen ${m("first").toFixed(0)} ms`,
        `  longest busy stretch while rendering ${m("longest").toFixed(0)} ms`,
        `  whole document ${m("whole").toFixed(0)} ms; static-page floor ${m("floor").toFixed(0)} ms; ratio ${ratio.toFixed(2)}x`,
        `  reload after a one-line edit ${m("reload").toFixed(0)} ms`,
      ].join("\n"),
    );
  }
} finally {
  await reader.close();
  rmSync(root, { recursive: true, force: true });
}
