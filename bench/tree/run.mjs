// A folder of 100,000 files in the real reader under Xvfb, driven by
// WebDriver: how soon the navigation pane shows rows and whether the window
// stays responsive, measured in the page.
//
//   opened:   a window without a folder opens one (File ▸ Open folder…)
//             whose tree holds 100,000 files, from the tree's answer
//             arriving at the page (before it is parsed) to the first rows
//             painted, and the longest main-thread stretch after it;
//   expanded: the folder's row clicked, to its first rows painted;
//   End key:  from the folder's row to the tree's last row, focused;
//   flat:     the same 100,000 files as a root of their own, Subfolders
//             off, the flat list from the tree's answer;
//   search:   a folder search hitting the host's cap (2,000 hits), from the
//             answer to the hits painted.
//
// Goals: no stretch over 100 ms after the answer, first rows ≤ 300 ms after it.
// Beside the page's own stretches, the longest wait of a small sync command
// (recent_list) tells how long the reader's window thread was held, which a
// page probe cannot see: the document view's sync watch_doc waits for the
// root lock while the backlink scan of a large folder holds it.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/tree/run.mjs [ROUNDS] [--composited]
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchReader } from "../../tests/e2e/harness.mjs";
import { startTurnProbe } from "../../tests/e2e/probe.mjs";

const FILES = 100_000;
const flags = new Set(process.argv.slice(2).filter((a) => a.startsWith("--")));
const rounds = Number(process.argv.slice(2).find((a) => !a.startsWith("--")) ?? 3);
const env = flags.has("--composited") ? { WEBKIT_DISABLE_COMPOSITING_MODE: "0" } : {};
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const root = mkdtempSync(join(tmpdir(), "pm-tree-bench-"));
const many = join(root, "many");
mkdirSync(many);
writeFileSync(join(root, "index.md"), "# Index\n\nA folder of 100,000 notes.\n");
for (let i = 0; i < FILES; i++) writeFileSync(join(many, `note-${String(i).padStart(6, "0")}.md`), `# Note ${i}\n\nsearchable note\n`);

// In the page: the moment each answer of `cmd` reached the page, before the
// bridge parses it.
const instrument = (cmd) => {
  window.__arrived = [];
  const channel = window.webkit.messageHandlers.pm;
  if (!channel.__wrapped) {
    const post = channel.postMessage.bind(channel);
    channel.__wrapped = true;
    channel.postMessage = (body) => {
      const answer = post(body);
      if (JSON.parse(body).cmd === window.__cmd) answer.then(() => window.__arrived.push(performance.now()));
      return answer;
    };
  }
  window.__cmd = cmd;
  return true;
};

// In the page: runs the scenario's act, then waits for what it should show
// on each frame; answers the time from the answer's arrival (or from the act
// for a scenario without one) to the frame that showed it, and the longest
// stretch from then until a second after it was shown.
async function measure(name) {
  const rowNamed = (n) => [...document.querySelectorAll(".pm-tree__name")].some((e) => e.textContent === n);
  const flatRow = () => document.querySelector(".pm-tree--flat .pm-tree__file");
  const scenarios = {
    open: [() => document.querySelector(".pm-start .pm-btn--primary").click(), () => rowNamed("many") || rowNamed("note-000000.md")],
    expand: [() => document.querySelector(".pm-tree__dir").click(), () => rowNamed("note-000000.md")],
    end: [
      () => {
        const d = document.querySelector(".pm-tree__dir");
        d.focus();
        d.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true }));
      },
      // The tree's last row: the root's own file after the folder's 100,000.
      () => document.activeElement?.textContent === "index.md",
    ],
    search: [
      () => {
        const i = document.querySelector(".pm-fsearch__input");
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(i, "searchable");
        i.dispatchEvent(new Event("input", { bubbles: true }));
      },
      () => /hits in/.test(document.querySelector(".pm-fsearch__meta")?.textContent ?? "") && document.querySelector(".pm-fsearch__hit"),
    ],
    flat: [() => document.querySelector(".pm-nav__recurse input").click(), flatRow],
    data: [() => document.querySelectorAll(".pm-nav__recurse input")[1].click(), flatRow],
  };
  const [act, ready] = scenarios[name];
  const waitAnswer = window.__cmd !== null;
  const held = [];
  let pinging = true;
  const channel = window.webkit.messageHandlers.pm;
  (async () => {
    while (pinging) {
      const sent = performance.now();
      await channel.postMessage(JSON.stringify({ cmd: "recent_list", args: {} }));
      held.push([sent, performance.now()]);
      await new Promise((r) => setTimeout(r, 10));
    }
  })();
  const start = performance.now();
  act();
  let from = waitAnswer ? null : start;
  let shown = null;
  while (performance.now() - start < 120_000) {
    await new Promise((r) => requestAnimationFrame(() => r()));
    if (from === null && window.__arrived.length) from = window.__arrived[0];
    if (from !== null && ready()) {
      shown = performance.now() - from;
      break;
    }
  }
  const settleUntil = performance.now() + 1000;
  while (performance.now() < settleUntil) await new Promise((r) => setTimeout(r, 50));
  pinging = false;
  const after = (spans) => spans.filter(([, end]) => end > from).map(([a, b]) => b - Math.max(a, from));
  return { shown, longest: Math.max(0, ...after(window.__pmTurns.spans)), window: Math.max(0, ...after(held)) };
}

const scenario = async (reader, cmd, name) => {
  await reader.execute(instrument, cmd);
  await reader.execute(startTurnProbe);
  const out = await reader.settle(measure, name);
  if (!out.ok) throw new Error(out.error);
  return out.value;
};

const results = {};
const note = async (label, reader, cmd, name) => (results[label] ??= []).push(await scenario(reader, cmd, name));

// A window without a folder, whose File ▸ Open folder… is answered with `folder`.
async function withWindowOpening(folder, run) {
  const reader = await launchReader({ folder: join(tmpdir(), "pm-no-such-folder"), dialogAnswers: { open_folder: folder }, env });
  try {
    await reader.cmd("POST", "/timeouts", { script: 600_000 });
    await reader.waitFor(() => document.querySelector(".pm-start"), { what: "the start page" });
    await run(reader);
  } finally {
    await reader.close();
  }
}

try {
  for (let round = 0; round < rounds; round++) {
    await withWindowOpening(root, async (reader) => {
      await note("opened (root: index.md and a folder of 100,000)", reader, "fs_tree", "open");
      await reader.waitFor(() => document.querySelector("[data-testid=doc] h1"), { what: "the first document" });
      await note("expanded (click on the folder)", reader, null, "expand");
      await note("End key from the folder's row", reader, null, "end");
      await reader.execute(() => (document.querySelector(".pm-nav__scroll").scrollTop = 0));
      await note("folder search, 2,000 hits", reader, "fs_search", "search");
    });
    await withWindowOpening(many, async (reader) => {
      await note("opened (root: 100,000 files, tree)", reader, "fs_tree", "open");
      await note("Subfolders off (flat list of 100,000)", reader, null, "flat");
      await note("Data files on (a fresh answer, flat list)", reader, "fs_tree", "data");
    });
  }
  console.log(`tree benchmark: ${FILES.toLocaleString("en")} files, ${rounds} rounds, medians, compositing ${env.WEBKIT_DISABLE_COMPOSITING_MODE ? "on" : "off"}`);
  console.log("goals: first rows ≤ 300 ms after the answer, no page stretch over 100 ms");
  for (const [label, runs] of Object.entries(results)) {
    const m = (k) => median(runs.map((r) => r[k])).toFixed(0);
    console.log(`${label}:\n  first rows ${m("shown")} ms, longest page stretch ${m("longest")} ms, window thread held ${m("window")} ms`);
  }
} finally {
  rmSync(root, { recursive: true, force: true });
}
