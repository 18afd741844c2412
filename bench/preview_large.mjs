// Previews a large generated note (default 50 MB) in the preview host under
// WebDriver and reports how long the first screen took, then scrolls the
// reading area to the end of what is shown again and again for a while
// (the page renders the next slices as the reader nears them) and reports
// the longest time the page went without a frame and how far it got. Every
// wait has a deadline, so a run ends within a few minutes. Run under Xvfb
// after a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/preview_large.mjs [MEGABYTES] [SCROLL_SECONDS]
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { tmpdir, loadavg } from "node:os";
import { dirname, join } from "node:path";
import { BINARY, launchReader, makeHome, removeHome } from "../tests/e2e/harness.mjs";

const megabytes = Number(process.argv[2] ?? 50);
const scrollSeconds = Number(process.argv[3] ?? 30);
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
  await s.waitFor(() => document.querySelector("article h2"), { timeout: 180000, what: "the first screen" });
  const first = Date.now() - started;
  // Watch the frames from the page's side.
  await s.execute(() => {
    window.__gaps = { max: 0, last: performance.now() };
    const tick = (t) => {
      window.__gaps.max = Math.max(window.__gaps.max, t - window.__gaps.last);
      window.__gaps.last = t;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const scrollEnd = Date.now() + scrollSeconds * 1000;
  let scrolls = 0;
  while (Date.now() < scrollEnd) {
    await s.execute(() => {
      const reader = document.querySelector(".pm-preview__reader");
      reader.scrollTop = reader.scrollHeight;
    });
    scrolls++;
    await new Promise((r) => setTimeout(r, 250));
  }
  const { gap, sections, scrollHeight } = await s.execute(() => ({
    gap: window.__gaps.max,
    sections: document.querySelectorAll("article h2").length,
    scrollHeight: document.querySelector(".pm-preview__reader").scrollHeight,
  }));
  const shownMb = (megabytes * sections) / parts.length;
  console.log(
    `${megabytes} MB, ${parts.length} sections: first screen ${first} ms; after ${scrollSeconds} s of ${scrolls} scrolls to the end: ` +
      `${sections} sections (${shownMb.toFixed(1)} MB, ${scrollHeight} px) shown, longest frame gap ${Math.round(gap)} ms; ` +
      `load average ${loadavg().map((l) => l.toFixed(2)).join(" ")}`,
  );
} finally {
  await s.close();
  rmSync(work, { recursive: true, force: true });
  removeHome(home);
}
