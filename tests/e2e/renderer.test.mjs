// The renderer in the real engine, under the app's content security policy:
// the sample documents draw their math, code, diagram and chart, and a page of
// injection attempts runs nothing and fetches nothing.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { SAMPLES, launchReader } from "./harness.mjs";

// Everything the page reported or loaded that a document must not cause:
// policy violations (buffered, so those before this call count too) and
// resources from anywhere but the page's own origin.
function pageTrouble() {
  return new Promise((resolve) => {
    const observer = new ReportingObserver(() => {}, { types: ["csp-violation"], buffered: true });
    observer.observe();
    setTimeout(() => {
      const reports = observer.takeRecords().map((r) => `${r.body.effectiveDirective} ${r.body.blockedURL}`);
      observer.disconnect();
      const foreign = performance
        .getEntriesByType("resource")
        .map((e) => e.name)
        .filter((u) => !u.startsWith(location.origin));
      resolve({ reports, foreign });
    }, 300);
  });
}

async function openDocument(path) {
  const reader = await launchReader({ folder: path });
  // The article is busy while the document's pieces arrive.
  await reader.waitFor(() => document.querySelector("[data-testid=doc]:not([aria-busy]), [data-testid=doc-error]"), {
    what: "the rendered document",
  });
  const error = await reader.execute(() => document.querySelector("[data-testid=doc-error]")?.textContent ?? null);
  assert.equal(error, null, `document failed to load: ${error}`);
  return reader;
}

async function assertClean(reader) {
  const trouble = await reader.settle(pageTrouble);
  assert.equal(trouble.ok, true, trouble.error);
  assert.deepEqual(trouble.value, { reports: [], foreign: [] });
}

describe("samples in the real engine", () => {
  const cases = [
    {
      doc: "math-notes.md",
      ready: () => document.querySelectorAll(".katex").length > 0,
      check: () => ({
        math: document.querySelectorAll(".katex").length > 5,
        display: document.querySelectorAll(".katex-display").length > 0,
        errors: document.querySelectorAll(".katex-error").length,
      }),
      expected: { math: true, display: true, errors: 0 },
    },
    {
      doc: "software/data-flow.md",
      ready: () => document.querySelector(".pm-diagram svg, .pm-diagram--error"),
      check: () => ({
        diagram: document.querySelector(".pm-diagram svg")?.id.startsWith("pm-mermaid-") ?? false,
        failed: document.querySelectorAll(".pm-diagram--error").length,
        labels: document.querySelectorAll(".pm-diagram foreignObject").length,
      }),
      expected: { diagram: true, failed: 0, labels: 0 },
    },
    {
      doc: "weather-log.md",
      ready: () =>
        document.querySelectorAll(".pm-chart svg.marks").length === document.querySelectorAll(".pm-chart").length ||
        document.querySelector(".pm-chart .pm-diagram--error"),
      check: () => ({
        charts: document.querySelectorAll(".pm-chart").length > 0,
        drawn: document.querySelectorAll(".pm-chart svg.marks").length === document.querySelectorAll(".pm-chart").length,
        failed: [...document.querySelectorAll(".pm-chart .pm-diagram__msg")].map((p) => p.textContent),
      }),
      expected: { charts: true, drawn: true, failed: [] },
    },
    {
      doc: "software/firmware-and-scripts.md",
      // Code is highlighted once the highlighter has come; until then its block is busy.
      ready: () => document.querySelector(".pm-code") && !document.querySelector("[aria-busy=true]"),
      check: () => ({
        highlighted: document.querySelectorAll(".pm-code code[class*=language-] .hljs-keyword").length > 0,
        copy: document.querySelector(".pm-code__copy")?.textContent,
      }),
      expected: { highlighted: true, copy: "Copy" },
    },
  ];

  for (const { doc, ready, check, expected } of cases) {
    test(`${doc} renders with no policy violation`, async () => {
      const reader = await openDocument(join(SAMPLES, doc));
      try {
        await reader.waitFor(ready, { what: `${doc} to finish drawing`, timeout: 20000 });
        assert.deepEqual(await reader.execute(check), expected);
        await assertClean(reader);
        await reader.screenshot(`renderer-${doc.replace(/[^\w]+/g, "-")}`);
      } finally {
        await reader.close();
      }
    });
  }

  test("the index document", async () => {
    const reader = await openDocument(join(SAMPLES, "index.md"));
    try {
      const shown = await reader.execute(() => ({
        title: document.querySelector(".pm-doc h1")?.id,
        wiki: document.querySelectorAll(".pm-doc .pm-wikilink").length > 0,
      }));
      assert.deepEqual(shown, { title: "welcome-to-the-notebook", wiki: true });
      await assertClean(reader);
      await reader.screenshot("renderer-index-light");
      // The document's colours come from the theme tokens on the root element.
      const dark = await reader.execute(() => {
        document.documentElement.setAttribute("data-theme", "dark");
        return getComputedStyle(document.querySelector(".pm-doc a")).color;
      });
      await reader.screenshot("renderer-index-dark");
      assert.notEqual(dark, "rgb(106, 90, 205)");
    } finally {
      await reader.close();
    }
  });
});

const INJECTION = String.raw`# Injection attempts

<img src="x" onerror="window.__pwned = 'img'">
<svg onload="window.__pwned = 'svg'"><script>window.__pwned = 'svg-script'</script></svg>
<a href="javascript:window.__pwned='link'" id="jslink">link</a>
<details open ontoggle="window.__pwned = 'details'"><summary>s</summary></details>
<math><mtext><table><mglyph><style><img src=x onerror="window.__pwned='mxss'"></style></mglyph></table></mtext></math>

![remote](https://127.0.0.1:9/pixel.png)

$$
\href{javascript:window.__pwned='katex-href'}{click} \htmlClass{evil}{x} \url{https://127.0.0.1:9/}
$$

` + "```mermaid" + String.raw`
graph TD
  A["<img src=x onerror=window.__pwned='label'>"] --> B["<script>window.__pwned='label-script'</script>"]
  click A call window.__pwnedCall()
  click B "javascript:window.__pwned='click'"
` + "```" + String.raw`

` + "```mermaid" + String.raw`
%%{init: {"themeCSS": "} .pm-doc, body { display: none } x {"}}%%
graph LR
  C[styled] --> D[plain]
  classDef evil fill:#f00,stroke:#000,font-size:99px
  class C evil
` + "```" + String.raw`

` + "```vega" + String.raw`
{
  "width": 100, "height": 50,
  "signals": [
    {"name": "a", "init": "scale('constructor', 'window.__pwned = 1')"},
    {"name": "b", "init": "toString.constructor('window.__pwned = 2')()"}
  ],
  "marks": [{"type": "text", "encode": {"enter": {"text": {"signal": "'ok'"}}}}]
}
` + "```" + String.raw`

` + "```vega-lite" + String.raw`
{"layer": [{"mark": "bar", "data": {"url": "https://127.0.0.1:9/data.json"}}]}
` + "```" + `
`;

describe("injection page in the real engine", () => {
  let reader;
  let folder;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "pm-inject-"));
    writeFileSync(join(folder, "inject.md"), INJECTION);
    reader = await openDocument(join(folder, "inject.md"));
    await reader.waitFor(
      () =>
        document.querySelectorAll(".pm-doc > .pm-unit > .pm-diagram:not(.pm-diagram--loading)").length === 2 &&
        document.querySelectorAll(".pm-chart").length === 2 &&
        [...document.querySelectorAll(".pm-chart")].every((c) => c.querySelector("svg, .pm-diagram--error")),
      { what: "the diagram and charts to settle", timeout: 20000 },
    );
  });
  after(async () => {
    await reader?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  test("runs nothing and fetches nothing", async () => {
    // Give a delayed handler the chance to run, then click what can be clicked.
    const state = await reader.settle(async () => {
      for (const el of document.querySelectorAll(".pm-doc a, .pm-doc svg .node")) {
        el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
      }
      await new Promise((r) => setTimeout(r, 500));
      const active = [...document.querySelectorAll(".pm-doc *")].flatMap((el) =>
        [...el.attributes].filter((a) => /^on/i.test(a.name) || /^\s*javascript:/i.test(a.value)).map((a) => `${el.tagName} ${a.name}`),
      );
      return {
        pwned: window.__pwned ?? null,
        active,
        scripts: document.querySelectorAll(".pm-doc script").length,
        // A diagram's styles must not escape its own drawing.
        visible: getComputedStyle(document.querySelector(".pm-doc")).display !== "none",
        diagrams: [...document.querySelectorAll(".pm-doc > .pm-unit > .pm-diagram")].map((d) => d.querySelector("svg") ? "drawn" : d.textContent),
      };
    });
    assert.equal(state.ok, true, state.error);
    assert.deepEqual(state.value, { pwned: null, active: [], scripts: 0, visible: true, diagrams: ["drawn", "drawn"] });
    await assertClean(reader);
    await reader.screenshot("renderer-injection");
  });

  test("blocks the remote picture and the chart with remote data", async () => {
    const shown = await reader.execute(() => ({
      pictures: [...document.querySelectorAll(".pm-img--blocked")].map((s) => s.textContent),
      chart: [...document.querySelectorAll(".pm-chart .pm-diagram__msg")].map((p) => p.textContent),
    }));
    assert.ok(shown.pictures.includes("🚫 remote (remote image blocked)"), JSON.stringify(shown.pictures));
    assert.ok(
      shown.chart.includes("Chart error: remote chart data (url: https://127.0.0.1:9/data.json) is not allowed"),
      JSON.stringify(shown.chart),
    );
  });
});

const ENGINE_LINKS = "# Links\n\n```mermaid\ngraph TD\n  A[Docs] --> B[Other]\n  click A href \"https://example.com/docs\"\n  click B href \"other.md\"\n```\n\n```vega-lite\n" +
  JSON.stringify({
    data: { values: [{ a: "web", u: "https://example.com/chart" }, { a: "doc", u: "other.md" }] },
    mark: "bar",
    width: 200,
    height: 60,
    encoding: { x: { field: "a", type: "nominal", sort: null }, y: { value: 40 }, href: { field: "u" } },
  }) +
  "\n```\n";

// The engines draw these links themselves; the web view follows neither, so
// they go through the reader's own link handling.
describe("links drawn by the diagram and chart engines", () => {
  let reader;
  let folder;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "pm-engine-links-"));
    writeFileSync(join(folder, "index.md"), ENGINE_LINKS);
    writeFileSync(join(folder, "other.md"), "# Other\n");
    reader = await launchReader({ folder: join(folder, "index.md"), dialogAnswers: { message: 1 } });
    await reader.waitFor(() => document.querySelector(".pm-diagram svg a") && document.querySelector(".pm-chart svg .mark-rect path"), {
      what: "the diagram and the chart",
      timeout: 20000,
    });
  });
  after(async () => {
    await reader?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  const click = (selector, index) =>
    reader.execute(
      (s, i) => document.querySelectorAll(s)[i].dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true })),
      selector,
      index,
    );
  const asked = () => reader.dialogLog().map((d) => d.text.split("\n").at(-1));

  test("web addresses ask first, documents open", async () => {
    await click(".pm-diagram svg a text", 0);
    const waitAsked = async (url) => {
      const end = Date.now() + 5000;
      while (!asked().includes(url) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
      assert.ok(asked().includes(url), JSON.stringify(asked()));
    };
    await waitAsked("https://example.com/docs");
    await click(".pm-chart svg .mark-rect path", 0);
    await waitAsked("https://example.com/chart");
    await reader.screenshot("renderer-engine-links");
    await click(".pm-chart svg .mark-rect path", 1);
    await reader.waitFor(() => document.querySelector(".pm-doc h1")?.textContent === "Other", { what: "other.md from the chart" });
  });
});
