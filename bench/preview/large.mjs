// Previews a large generated note in the preview host under WebDriver and
// reports, with the web process's resident memory at each step:
//   - how long the first screen took;
//   - whether a reference link and a footnote used at the top and defined
//     at the very end are resolved (a link and a footnote mark, not text);
//   - how long a click on a link at the top to the last heading takes to
//     bring that heading to the top of the reading area;
//   - scrolling through from the top to the end in even steps for a while:
//     the longest time the page went without a frame, how much of the note
//     was reached, and the memory at the end and at its highest.
// Every wait has a deadline, so a run ends within a few minutes. Run under
// Xvfb after a build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/preview/large.mjs [MEGABYTES] [SCROLL_SECONDS]
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { tmpdir, loadavg } from "node:os";
import { join } from "node:path";
import { PREVIEWER, launchPreview, makeHome, previewEnvironment, removeHome } from "../../tests/e2e/harness.mjs";
import { webProcessMb } from "../../tests/e2e/probe.mjs";

const megabytes = Number(process.argv[2] ?? 30);
const scrollSeconds = Number(process.argv[3] ?? 30);
const work = mkdtempSync(join(tmpdir(), "pm-large-"));
const home = makeHome();
const section = (i) =>
  `## Section ${i}\n\n${"A line of the note with *emphasis*, a [link](other.md) and `code`. ".repeat(12)}\n\n- one\n- two\n\n`;
const parts = [];
let size = 0;
for (let i = 0; size < megabytes * 1024 * 1024; i++) {
  const s = section(i);
  parts.push(s);
  size += s.length;
}
const last = parts.length - 1;
const top = `# Large note\n\nSee [the far reference][far end], a note[^far] and [the last section](#section-${last}).\n\n`;
const end = `\n[far end]: https://example.com/far\n\n[^far]: Defined at the very end.\n`;
const file = join(work, "large.md");
writeFileSync(file, top + parts.join("") + end);
spawnSync(join(PREVIEWER, "parchlet-markdown-preview-register"), [], { env: { ...process.env, ...previewEnvironment(home) } });

const mb = () => `${webProcessMb().toFixed(0)} MB`;
const started = Date.now();
const s = await launchPreview(file, { home });
try {
  await s.waitFor(() => !!document.querySelector("article h2"), { timeout: 180000, what: "the first screen" });
  const first = Date.now() - started;
  console.log(`${megabytes} MB, ${parts.length} sections: first screen ${first} ms, web process ${mb()}`);
  await new Promise((r) => setTimeout(r, 3000));
  console.log(`  3 s later: web process ${mb()}`);

  const resolved = await s.execute(() => {
    const intro = document.querySelector("article p");
    return {
      reference: !!intro?.querySelector('a[href="https://example.com/far"]'),
      footnote: !!intro?.querySelector("sup a[href^='#']"),
      literal: intro?.textContent.includes("[the far reference]") ?? false,
    };
  });
  console.log(
    `  reference defined at the end: ${resolved.reference ? "a link" : resolved.literal ? "literal text" : "missing"}; ` +
      `footnote defined at the end: ${resolved.footnote ? "a footnote mark" : "literal text"}`,
  );

  // The last heading at the reading area's top, within a few pixels, and
  // still there a moment later.
  const jumpStart = Date.now();
  await s.execute((n) => {
    window.__landed = null;
    const t0 = performance.now();
    const reader = document.querySelector(".pm-preview__reader");
    let stable = 0;
    const check = () => {
      const h = document.getElementById(`section-${n}`);
      const off = h ? h.getBoundingClientRect().top - reader.getBoundingClientRect().top : null;
      // At the top, or as near it as the end of the note lets the pane go.
      const bottom = reader.scrollTop >= reader.scrollHeight - reader.clientHeight - 1;
      stable = off !== null && off >= -2 && (off <= 40 || (bottom && off < reader.clientHeight)) ? stable + 1 : 0;
      if (stable >= 10) window.__landed = Math.round(performance.now() - t0);
      else if (performance.now() - t0 < 20000) requestAnimationFrame(check);
      else window.__landed = -1;
    };
    document.querySelector(`article a[href="#section-${n}"]`)?.click();
    requestAnimationFrame(check);
  }, last);
  const landed = await s
    .waitFor(() => window.__landed, { timeout: 30000, what: "the jump" })
    .then(() => s.execute(() => window.__landed))
    .catch(() => -1);
  console.log(
    landed >= 0
      ? `  link at the top to the last heading: landed and held ${landed} ms after the click (10 frames held included), web process ${mb()}`
      : `  link at the top to the last heading: did not land within ${Math.round((Date.now() - jumpStart) / 1000)} s`,
  );

  // Back to the top, then through to the end in even steps.
  await s.execute(() => {
    document.querySelector(".pm-preview__reader").scrollTop = 0;
    window.__gaps = { max: 0, last: performance.now(), frames: [] };
    const tick = (t) => {
      window.__gaps.frames.push(t - window.__gaps.last);
      window.__gaps.max = Math.max(window.__gaps.max, t - window.__gaps.last);
      window.__gaps.last = t;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const steps = Math.max(20, scrollSeconds * 4);
  let peak = 0;
  const scrollStart = Date.now();
  for (let i = 1; i <= steps && Date.now() - scrollStart < scrollSeconds * 2000; i++) {
    await s.execute((f) => {
      const reader = document.querySelector(".pm-preview__reader");
      reader.scrollTop = Math.max(reader.scrollTop, f * (reader.scrollHeight - reader.clientHeight));
    }, i / steps);
    peak = Math.max(peak, webProcessMb());
    await new Promise((r) => setTimeout(r, (scrollSeconds * 1000) / steps));
  }
  const { gap, p95, sections, atEnd, lastShown } = await s.execute((n) => {
    const reader = document.querySelector(".pm-preview__reader");
    const frames = window.__gaps.frames.slice(1).sort((a, b) => a - b);
    return {
      gap: window.__gaps.max,
      p95: frames[Math.floor(frames.length * 0.95)] ?? 0,
      sections: document.querySelectorAll("article h2").length,
      atEnd: reader.scrollTop + reader.clientHeight >= reader.scrollHeight - 2,
      lastShown: !!document.getElementById(`section-${n}`),
    };
  }, last);
  console.log(
    `  scrolled top to end in ${steps} steps over ${Math.round((Date.now() - scrollStart) / 1000)} s: ` +
      `${atEnd && lastShown ? "reached the end" : `end not reached (${sections} of ${parts.length} headings in the page)`}; ` +
      `longest frame gap ${Math.round(gap)} ms, 95th percentile ${Math.round(p95)} ms; web process ${mb()} (peak ${peak.toFixed(0)} MB)`,
  );
  console.log(`  load average ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
} finally {
  await s.close();
  rmSync(work, { recursive: true, force: true });
  removeHome(home);
}
