import { afterEach, describe, expect, it } from "vitest";
import { EXPORT_TOO_LARGE, buildExport, exportShownDocument, type ExportDeps } from "./exportDocument";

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

  it("refuses a huge document shown in parts, rather than writing its stand-ins", async () => {
    const { deps, calls, notes, drawn } = setup(async () => "/x.html");
    drawn();
    deps.view.getState().pane!.querySelector(".pm-doc")!.insertAdjacentHTML("beforeend", '<div class="pm-unit pm-stand-in"><div>far text</div></div>');
    await exportShownDocument(deps);
    expect(calls).toEqual([]);
    expect(notes).toEqual([`Export failed: ${EXPORT_TOO_LARGE}`]);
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
