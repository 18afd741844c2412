// Export as PDF in the real reader (WebKitGTK, driven through WebDriver), one
// run per document: from the File menu's click to the finished file on disk,
// and meanwhile the longest stretch the print window's page did not answer a
// 16 ms timer, and whether it showed its progress. After a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/pdf/run.mjs
import { existsSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeDoc } from "../renderer/make-doc.mjs";
import { launchReader } from "../../tests/e2e/harness.mjs";
import { startBusyTimer, stopBusyTimer } from "../../tests/e2e/probe.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const docs = [
  ["200 KB", "doc-200k.md", makeDoc(20260105, 200 * 1024), 3],
  ["2 MB", "doc-2m.md", makeDoc(20260106, 2 * 1024 * 1024), 20],
];

const root = mkdtempSync(join(tmpdir(), "pm-pdf-bench-"));
try {
  for (const [label, name, text, goal] of docs) {
    writeFileSync(join(root, name), text);
    const target = join(root, `${name}.pdf`);
    const reader = await launchReader({ folder: join(root, name), dialogAnswers: { save_file: target } });
    try {
      await reader.waitFor(() => document.querySelector("[data-testid=doc] h2"), { what: "the document", timeout: 120000 });
      const main = await reader.cmd("GET", "/window");
      const start = Date.now();
      await reader.execute(() => {
        [...document.querySelectorAll(".pm-menu > .pm-btn")].find((b) => b.textContent.startsWith("File")).click();
        [...document.querySelectorAll(".pm-menu__item")].find((b) => b.textContent === "Export as PDF…").click();
      });
      let print;
      while (!(print = (await reader.cmd("GET", "/window/handles")).find((h) => h !== main))) await sleep(20);
      await reader.switchTo(print);
      await reader.execute(startBusyTimer);
      await reader.execute(() => {
        window.__progress = false;
        setInterval(() => {
          if (document.querySelector(".pm-print__state")?.textContent === "Exporting to PDF…") window.__progress = true;
        }, 16);
      });
      let drawn = null;
      while (!existsSync(target) && Date.now() - start < 600_000) {
        if (drawn === null && process.env.PM_BENCH_LOG) {
          const busy = await reader.execute(() => document.querySelector(".pm-doc")?.getAttribute("aria-busy")).catch(() => "x");
          if (busy === null) drawn = (Date.now() - start) / 1000;
        }
        await sleep(20);
      }
      if (process.env.PM_BENCH_LOG) console.log(`document drawn in the print window after ${drawn} s`);
      const seconds = (Date.now() - start) / 1000;
      const page = { ...(await reader.execute(stopBusyTimer)), progress: await reader.execute(() => window.__progress) };
      const pages = /^Pages:\s+(\d+)$/m.exec(execFileSync("pdfinfo", [target], { encoding: "utf8" }))?.[1];
      console.log(
        `${label}: ${seconds.toFixed(2)} s to the finished PDF (goal ≤ ${goal} s; ${pages} pages, ${(statSync(target).size / 1e6).toFixed(1)} MB); ` +
          `print window's longest unanswered stretch ${Math.round(page.longest)} ms; progress shown: ${page.progress ? "yes" : "no"}`,
      );
    } finally {
      if (process.env.PM_BENCH_LOG) console.log(reader.log.join("").split("\n").filter((l) => l.includes("TIMING")).join("\n"));
      await reader.close();
    }
  }
} finally {
  rmSync(root, { recursive: true, force: true });
}
