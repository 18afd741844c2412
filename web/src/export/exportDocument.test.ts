import { afterEach, describe, expect, it } from "vitest";
import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { ReaderContext } from "../../renderer";
import { makeContext } from "../../renderer/testing";
import { MarkdownStatic } from "../../renderer/MarkdownStatic";
import { buildExport, exportShownDocument, type ExportDeps } from "./exportDocument";
import { cleanColumn } from "./inline";
import type { ShownDocument } from "../doc/shown";

// Headings that repeat (their ids count on across slices), code, a table,
// footnotes and a reference defined at the end, over several units.
const HUGE =
  Array.from(
    { length: 60 },
    (_, i) => `## Part\n\nText ${i} with *emphasis*, a [ref][r] and a note[^n${i}]. ${"Words to fill the line. ".repeat(12)}\n\n\`\`\`js\nlet x = ${i};\n\`\`\`\n\n| a | b |\n|---|---|\n| ${i} | x |\n\n[^n${i}]: Note ${i}.\n`,
  ).join("\n") + "\n[r]: https://example.org\n";

const CONTEXT = makeContext({ docRel: "huge.md" });

/** The file's text as the pane read it, and its blocks as one whole page shows them. */
async function hugeDocument(): Promise<{ shown: ShownDocument; whole: string }> {
  const page = document.createElement("article");
  document.body.append(page);
  const root = createRoot(page);
  flushSync(() => root.render(createElement(ReaderContext.Provider, { value: CONTEXT }, createElement(MarkdownStatic, { source: HUGE, sourceLineOffset: 3 }))));
  expect(page.querySelectorAll(".pm-unit").length).toBeGreaterThan(4);
  const whole = (await cleanColumn(page, async (u) => u)).innerHTML;
  root.unmount();
  page.remove();
  return { shown: { doc: "huge.md", text: `---\ntitle: Huge & long\n---\n${HUGE}`, context: CONTEXT }, whole };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
};

afterEach(() => {
  document.head.innerHTML = "";
  document.body.innerHTML = "";
});

function column(inner: string): HTMLElement {
  const el = document.createElement("article");
  el.className = "pm-doc";
  el.innerHTML = inner;
  document.body.appendChild(el);
  return el;
}

describe("building the file", () => {
  it("embeds the font faces only for a document with mathematics", async () => {
    const style = document.createElement("style");
    style.textContent = "@font-face { font-family: KaTeX_Main; src: url(/assets/main.woff2); }\n.pm-doc { color: red; }";
    document.head.appendChild(style);
    const toDataUrl = async () => "data:font/woff2;base64,AAAA";
    const options = { title: "t", theme: "light" as const, wide: false, toDataUrl };

    const plain = await buildExport(column("<p>text</p>"), document, options);
    expect(plain).not.toContain("@font-face");
    expect(plain).toMatch(/\.pm-doc \{\s*color: red;?\s*\}/);

    const math = await buildExport(column('<p><span class="katex">x</span></p>'), document, options);
    expect(math).toContain("@font-face");
    expect(math).toContain("data:font/woff2;base64,AAAA");
    expect(math).not.toContain("/assets/main.woff2");
  });
});

describe("export as HTML", () => {
  function setup(answer: () => Promise<string | null>) {
    const pane = document.createElement("div");
    document.body.appendChild(pane);
    pane.innerHTML = '<article class="pm-doc"><h1>R&amp;D</h1><div class="pm-diagram" aria-busy="true">Rendering diagram…</div></article>';
    const calls: Array<[string, string, string | undefined]> = [];
    const notes: string[] = [];
    const view = { doc: "notes/R&D.MARKDOWN" as string | null, getState: () => ({ pane }), whenRendered: () => Promise.resolve() };
    const deps: ExportDeps = {
      view: view as unknown as ExportDeps["view"],
      files: {
        exportHtml: (name, html, docRel) => {
          calls.push([name, html, docRel]);
          return answer();
        },
      },
      theme: "dark",
      wide: false,
      raiseNote: (t) => notes.push(t),
    };
    const drawn = () => {
      const d = pane.querySelector(".pm-diagram")!;
      d.removeAttribute("aria-busy");
      d.innerHTML = "<svg></svg>";
    };
    return { deps, view, calls, notes, drawn };
  }

  it("waits for the document to be drawn, then offers the title as the file name", async () => {
    const { deps, calls, notes, drawn } = setup(async () => "/home/me/R&D.html");
    const done = exportShownDocument(deps);
    await flush();
    expect(calls).toEqual([]);
    drawn();
    await done;
    expect(calls).toHaveLength(1);
    const [name, html, docRel] = calls[0];
    expect([name, docRel]).toEqual(["R&D.html", "notes/R&D.MARKDOWN"]);
    expect(html).toContain("<title>R&amp;D</title>");
    expect(html).toContain('<html data-theme="dark">');
    expect(html).toContain('<div class="pm-diagram"><svg></svg></div>');
    expect(notes).toEqual(["Exported to /home/me/R&D.html"]);
  });

  it.each([
    ["a cancelled dialog", async () => null, []],
    ["a failed save", () => Promise.reject(new Error("io: Permission denied")), ["Export failed: io: Permission denied"]],
  ])("says nothing after %s, or the failure", async (_, answer, expected) => {
    const { deps, notes, drawn } = setup(answer as () => Promise<string | null>);
    drawn();
    await exportShownDocument(deps);
    expect(notes).toEqual(expected);
  });

  it("renders a huge document shown in parts apart from the pane, with its progress, and exports the whole", async () => {
    const { deps, calls, notes, drawn } = setup(async () => "/x.html");
    drawn();
    deps.view.getState().pane!.querySelector(".pm-doc")!.insertAdjacentHTML("beforeend", '<div class="pm-unit pm-stand-in"><div>far text</div></div>');
    const { shown, whole } = await hugeDocument();
    await exportShownDocument({ ...deps, view: { ...deps.view, doc: "huge.md" } as ExportDeps["view"], shown: { current: () => shown, changed: () => new Promise(() => {}) }, slice: 2 });
    expect(calls).toHaveLength(1);
    const html = calls[0][1];
    expect(html).not.toContain("far text");
    expect(html).toContain(`<article class="pm-doc"><div class="pm-doc__frontmatter">Huge &amp; long</div>${whole}</article>`);
    expect(notes[0]).toBe("Exporting… 0 %");
    expect(notes.at(-2)).toBe("Exporting… 100 %");
    expect(notes.at(-1)).toBe("Exported to /x.html");
  });

  it("asked for while a huge text is on its way, waits for the text, not for the pane", async () => {
    const { deps, calls } = setup(async () => "/x.html");
    const { shown } = await hugeDocument();
    let current: ShownDocument | null = null;
    let arrive = () => {};
    const source = { current: () => current, changed: () => new Promise<void>((r) => (arrive = r)) };
    const never = new Promise<void>(() => {});
    const done = exportShownDocument({ ...deps, view: { ...deps.view, doc: "huge.md", whenRendered: () => never } as ExportDeps["view"], shown: source, windowedFrom: 1000 });
    await flush();
    expect(calls).toEqual([]);
    current = shown;
    arrive();
    await done;
    expect(calls).toHaveLength(1);
    expect(calls[0][1]).toContain("Huge &amp; long");
  });

  it("stops a huge export when asked, writing nothing", async () => {
    const { deps, calls, drawn } = setup(async () => "/x.html");
    drawn();
    deps.view.getState().pane!.querySelector(".pm-doc")!.insertAdjacentHTML("beforeend", '<div class="pm-unit pm-stand-in"></div>');
    const { shown } = await hugeDocument();
    const notes: string[] = [];
    await exportShownDocument({
      ...deps,
      view: { ...deps.view, doc: "huge.md" } as ExportDeps["view"],
      shown: { current: () => shown, changed: () => new Promise(() => {}) },
      slice: 2,
      raiseNote: (text, action) => {
        notes.push(text);
        action?.run();
      },
    });
    expect(calls).toEqual([]);
    expect(notes).toEqual(["Exporting… 0 %", "Export stopped"]);
  });

  it("lapses when the reader moves to another document while it waits", async () => {
    const { deps, view, calls, notes, drawn } = setup(async () => "/x.html");
    const done = exportShownDocument(deps);
    view.doc = "other.md";
    drawn();
    await done;
    expect(calls).toEqual([]);
    expect(notes).toEqual([]);
  });
});
