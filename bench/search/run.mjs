// The search panels through the real reader under Xvfb, driven by WebDriver:
//
//   folder search on the 20,000-note corpus: from the last keystroke to the
//   results painted, for a rare and a capped common word, against the
//   broker's own time for the same query (fs_search through the bridge);
//   goal: painted within 250 ms (the debounce) + 1.1 × the broker's time.
//
//   find bar on the generated 2 MB document: from the last keystroke to the
//   counter and every highlight shown, for a word with more than 1,000
//   matches, and the longest main-thread stretch while typing;
//   goals: ≤ 150 ms and no stretch over 50 ms.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/search/run.mjs [--find-only] [--composited] [CORPUS_DIR] [ROUNDS]
//
// CORPUS_DIR is the broker benchmark's corpus (bench/broker/run.sh writes it,
// default /tmp/pm-corpus); the 2 MB document is written by
// bench/renderer/make-doc.mjs into a temporary folder.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchReader } from "../../tests/e2e/harness.mjs";
import { startTurnProbe, stopTurnProbe } from "../../tests/e2e/probe.mjs";
import { makeDoc } from "../renderer/make-doc.mjs";

const flags = new Set(process.argv.slice(2).filter((a) => a.startsWith("--")));
const args = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const findOnly = flags.has("--find-only");
// The tests' harness turns the engine's compositing off so that screenshots
// show the current page; a reader as people start it paints with it on.
const env = flags.has("--composited") ? { WEBKIT_DISABLE_COMPOSITING_MODE: "0" } : {};
const corpus = args[0] ?? "/tmp/pm-corpus";
const rounds = Number(args[1] ?? 7);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (ms) => `${ms.toFixed(1)} ms`;

async function typeInto(reader, selector, text) {
  const found = await reader.cmd("POST", "/element", { using: "css selector", value: selector });
  await reader.cmd("POST", `/element/${Object.values(found)[0]}/value`, { text });
}

// In the page: notes the time of every input event in the field.
const instrument = (selector) => {
  const input = document.querySelector(selector);
  window.__lastKey = 0;
  input.addEventListener("input", () => (window.__lastKey = performance.now()));
  // Folder search requests sent, and those the host gave up for a newer
  // one, seen at the bridge's message channel.
  if (!window.__sent) {
    window.__sent = [];
    window.__superseded = 0;
    const channel = window.webkit.messageHandlers.pm;
    const post = channel.postMessage.bind(channel);
    channel.postMessage = (body) => {
      if (JSON.parse(body).cmd !== "fs_search") return post(body);
      window.__sent.push(performance.now());
      const answer = post(body);
      answer.catch((e) => String(e?.message ?? e).includes("superseded") && window.__superseded++);
      return answer;
    };
  }
  return true;
};

// Resolves with the time from the last key to the first frame painted after
// the results ("folder") or the counter and highlights ("find") are in.
const paintedWhen = (what) =>
  new Promise((resolve) => {
    const done =
      what === "folder"
        ? () => /hits? in/.test(document.querySelector(".pm-fsearch__meta")?.textContent ?? "")
        : () => {
            const c = document.querySelector(".pm-search__count")?.textContent ?? "";
            return c.startsWith("1/") && CSS.highlights.get("pm-search")?.size > 0 && CSS.highlights.get("pm-search-current")?.size === 1;
          };
    const check = () => {
      if (done()) requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - window.__lastKey), 0));
      else requestAnimationFrame(check);
    };
    check();
  });

// Once the pane has stopped scrolling: whether every occurrence of `word`
// on screen is in the "pm-search" highlight. Outside the timing.
const everyVisibleMarked = async (word) => {
  const pane = document.querySelector(".pm-reader");
  for (let last = -1; pane.scrollTop !== last; ) {
    last = pane.scrollTop;
    await new Promise((r) => setTimeout(r, 200));
  }
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const view = pane.getBoundingClientRect();
  const byNode = new Map();
  for (const r of CSS.highlights.get("pm-search")) byNode.set(r.startContainer, [...(byNode.get(r.startContainer) ?? []), r.startOffset]);
  let missing = 0;
  let seen = 0;
  const walker = document.createTreeWalker(pane, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const lower = n.data.toLowerCase();
    for (let at = lower.indexOf(word); at >= 0; at = lower.indexOf(word, at + word.length)) {
      const range = document.createRange();
      range.setStart(n, at);
      range.setEnd(n, at + word.length);
      const box = range.getBoundingClientRect();
      if (!box.width || box.bottom < view.top || box.top > view.bottom) continue;
      if (n.parentElement.closest("svg, .katex-mathml")) continue;
      seen++;
      if (!(byNode.get(n) ?? []).includes(at)) missing++;
    }
  }
  return { marked: CSS.highlights.get("pm-search").size, seen, missing };
};

async function folderSearch() {
  const reader = await launchReader({ folder: join(corpus, "notes-20k"), env });
  try {
    await reader.waitFor(() => document.querySelector(".pm-fsearch__input"), { what: "the search field", timeout: 60000 });
    await reader.execute(instrument, ".pm-fsearch__input");
    for (const [label, word] of [["rare", "zyzzogeton"], ["common (capped)", "kazenkawy"]]) {
      const painted = [];
      const broker = [];
      const sent = [];
      for (let i = 0; i < rounds; i++) {
        const own = await reader.settle(async (q) => {
          const t = performance.now();
          await window.__PM_HOST__.invoke("fs_search", { query: q, includeData: false });
          return performance.now() - t;
        }, word);
        broker.push(own.value);
        await reader.execute(() => document.querySelector('[aria-label="Clear folder search"]').click());
        await reader.waitFor(() => document.querySelector(".pm-fsearch__input").value === "");
        await reader.execute(() => ((window.__sent.length = 0), (window.__superseded = 0)));
        await typeInto(reader, ".pm-fsearch__input", word);
        const r = await reader.settle(paintedWhen, "folder");
        painted.push(r.value);
        // Answers to partial words still on their way arrive later: wait for them.
        await reader.waitFor(() => window.__superseded >= window.__sent.length - 1 || window.__sent.length <= 1, {
          what: "the answers to the partial words",
          timeout: 60000,
        }).catch(() => {});
        sent.push(await reader.execute(() => `${window.__sent.length} (${window.__superseded} given up)`));
      }
      const hits = await reader.execute(() => document.querySelector(".pm-fsearch__meta").textContent);
      const p = median(painted);
      const b = median(broker);
      const goal = 250 + 1.1 * b;
      console.log(
        `folder search, ${label} "${word}" (${hits}): painted ${fmt(p)} after the last key; broker ${fmt(b)}; ` +
          `goal ≤ ${fmt(goal)}: ${p <= goal ? "met" : "NOT met"} (painted − debounce = ${(p - 250).toFixed(1)} ms = ${((p - 250) / b).toFixed(2)} × broker); ` +
          `requests sent per round (keys more than 250 ms apart send the partial word; the host gives up the older ones): ${sent.join(", ")}`,
      );
    }
  } finally {
    await reader.close();
  }
}

async function findBar() {
  const dir = mkdtempSync(join(tmpdir(), "pm-findbench-"));
  writeFileSync(join(dir, "doc-2m.md"), makeDoc(20260106, 2 * 1024 * 1024));
  const reader = await launchReader({ folder: join(dir, "doc-2m.md"), env });
  try {
    // A loaded machine takes minutes to show the whole document.
    await reader.cmd("POST", "/timeouts", { script: 600000 });
    // The whole document, not the first megabyte: pieces arrive for a while.
    await reader.waitFor(() => document.querySelector("[data-testid=doc] .footnotes") && !document.querySelector(".pm-doc[aria-busy]"), {
      what: "the 2 MB document",
      timeout: 900000,
    });
    // A fresh, empty bar for each round.
    const reopen = async () => {
      await reader.execute(() => document.querySelector('[aria-label="Close search"]')?.click());
      await reader.execute(() => document.querySelector('[aria-label="Find in document (Ctrl+F)"]').click());
      await reader.waitFor(() => document.querySelector(".pm-search__input")?.value === "", { what: "the find bar" });
      await reader.execute(instrument, ".pm-search__input");
      await reader.execute(startTurnProbe);
    };
    for (const word of ["sensor", "calibration"]) {
      const shown = [];
      const stretches = [];
      const marked = [];
      let count = "";
      for (let i = 0; i < rounds; i++) {
        await reopen();
        await typeInto(reader, ".pm-search__input", word);
        const r = await reader.settle(paintedWhen, "find");
        shown.push(r.value);
        count = await reader.execute(() => document.querySelector(".pm-search__count").textContent);
        stretches.push(await reader.execute(stopTurnProbe));
        const check = await reader.settle(everyVisibleMarked, word);
        if (!check.ok || check.value.missing) throw new Error(`"${word}": not every match in view is marked: ${JSON.stringify(check)}`);
        marked.push(check.value.marked);
      }
      const s = median(shown);
      const g = median(stretches);
      console.log(
        `find bar, "${word}" (${count.split("/")[1]} matches): shown ${fmt(s)} after the last key (goal ≤ 150 ms: ${s <= 150 ? "met" : "NOT met"}); ` +
          `longest main-thread stretch while typing ${fmt(g)} (goal ≤ 50 ms: ${g <= 50 ? "met" : "NOT met"}); ` +
          `ranges marked once the pane is still: ${marked.join(", ")}, every match in view among them`,
      );
    }
  } finally {
    await reader.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

console.log(`load average before the run: ${(await import("node:fs")).readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
if (!findOnly) await folderSearch();
await findBar();
