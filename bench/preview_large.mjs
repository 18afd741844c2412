// Previews a large generated note (default 50 MB) in the preview host under
// WebDriver and reports how long the page took to show its first slice and
// the whole text, and the longest time the page went without a frame while
// the slices rendered. Run under Xvfb after a build and a registration:
//   xvfb-run -a node bench/preview_large.mjs [MEGABYTES]
import { mkdtempSync, writeFileSync, rmSync, mkdirSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { BINARY, launchReader, makeHome, removeHome } from "../tests/e2e/harness.mjs";

const megabytes = Number(process.argv[2] ?? 50);
const previewer = join(dirname(BINARY), "previewer");
const work = mkdtempSync(join(tmpdir(), "pm-large-"));
const home = makeHome();
const env = {
  HOME: home,
  XDG_CONFIG_HOME: join(home, ".config"),
  XDG_STATE_HOME: join(home, ".local/state"),
  PM_MACHINE_REGISTRY_DIR: "/dev/null/pm-machine",
};
const section = (i) =>
  `## Section ${i}\n\n${"A line of the note with *emphasis*, a [link](other.md) and `code`. ".repeat(12)}\n\n- one\n- two\n\n`;
const parts = [];
let size = 0;
for (let i = 0; size < megabytes * 1024 * 1024; i++) {
  const s = section(i);
  parts.push(s);
  size += s.length;
}
const file = join(work, "large.md");
writeFileSync(file, parts.join(""));
spawnSync(join(previewer, "parchlet-markdown-preview-register"), [], { env: { ...process.env, ...env } });

const started = Date.now();
const s = await launchReader({ binary: join(previewer, "parchlet-markdown-preview-host"), folder: file, home, browserName: "parchlet-markdown-preview", env });
try {
  await s.waitFor(() => document.querySelector("article h2"), { timeout: 600000, what: "the first slice" });
  const first = Date.now() - started;
  // Watch the frames from the page's side until every section is there.
  await s.execute(() => {
    window.__gaps = { max: 0, last: performance.now() };
    const tick = (t) => {
      window.__gaps.max = Math.max(window.__gaps.max, t - window.__gaps.last);
      window.__gaps.last = t;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await s.waitFor((n) => document.querySelectorAll("article h2").length >= n, { timeout: 3600000, what: "every slice" }, parts.length);
  const whole = Date.now() - started;
  const gap = await s.execute(() => window.__gaps.max);
  console.log(`${megabytes} MB, ${parts.length} sections: first slice ${first} ms, whole text ${whole} ms, longest frame gap while slicing ${Math.round(gap)} ms`);
} finally {
  await s.close();
  rmSync(work, { recursive: true, force: true });
  removeHome(home);
}
