// The classic pathological inputs in the real reader: for each, the time
// from a click in the tree to the whole document on the page, how many of
// its parts were shown as text for running past the parse budget, and the
// time a normal document opened right after it takes to show. After a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/reader/pathological.mjs [NAME-FILTER]
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PATHOLOGICAL } from "../renderer/pathological.mjs";
import { launchReader } from "../../tests/e2e/harness.mjs";

const filter = process.argv[2] ?? "";
const cases = PATHOLOGICAL.filter(([name]) => name.includes(filter));
const root = mkdtempSync(join(tmpdir(), "pm-pathological-"));
const file = (i) => `p${String(i).padStart(2, "0")}.md`;
cases.forEach(([, text], i) => writeFileSync(join(root, file(i)), text));
writeFileSync(join(root, "normal.md"), "# Normal\n\nJust this.\n");

// In the page: clicks the tree row, waits until the document is whole (or
// `limit` ms), then opens normal.md at once; answers both times.
async function openAndSwitch(name, limit) {
  const click = (n) => [...document.querySelectorAll(".pm-tree__file")].find((b) => b.querySelector(".pm-tree__name").textContent === n).click();
  const tick = () => new Promise((r) => setTimeout(r, 10));
  click(name);
  const start = performance.now();
  await tick();
  while (performance.now() - start < limit) {
    // The new document is in the status bar and its page is done, not the last one's.
    const doc = document.querySelector("[data-testid=doc]");
    const shown = document.querySelector(".pm-statusbar__name")?.getAttribute("title") === name;
    const stale = document.querySelector("[data-testid=doc] h1")?.textContent === "Normal";
    if (shown && !stale && doc && !doc.hasAttribute("aria-busy") && doc.textContent.trim() !== "") break;
    await tick();
  }
  const whole = performance.now() - start;
  const plain = document.querySelectorAll(".pm-plain-piece").length;
  const failed = document.querySelector("[data-testid=doc] [role=alert]")?.textContent ?? null;
  click("normal.md");
  const next = performance.now();
  while (document.querySelector("[data-testid=doc] h1")?.textContent !== "Normal" && performance.now() - next < limit) await tick();
  return { whole, plain, failed, normal: performance.now() - next };
}

const reader = await launchReader({ folder: root });
try {
  await reader.cmd("POST", "/timeouts", { script: 300_000 });
  await reader.waitFor(() => document.querySelector(".pm-tree"), { what: "the tree" });
  console.log("input | size | whole on the page | parts as text | next document shown");
  let slow = 0;
  for (const [i, [name, text]] of cases.entries()) {
    const r = await reader.settle(openAndSwitch, file(i), 120_000);
    if (!r.ok) throw new Error(r.error);
    const { whole, plain, failed, normal } = r.value;
    if (whole > 10_000) slow++;
    console.log(`${name} | ${(text.length / 1024).toFixed(0)} KB | ${(whole / 1000).toFixed(1)} s | ${plain}${failed ? ` (error: ${failed})` : ""} | ${normal.toFixed(0)} ms`);
  }
  console.log(`${slow} of ${cases.length} took over 10 s`);
} finally {
  await reader.close();
  rmSync(root, { recursive: true, force: true });
}
