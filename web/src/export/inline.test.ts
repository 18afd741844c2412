import { describe, expect, it } from "vitest";
import { cleanColumn, collectStyleRules, type ToDataUrl } from "./inline";

const BASE = "app://localhost/index.html";

/** A style sheet as the page lists it: its address and its rules' texts. */
function sheet(href: string | null, rules: string[] | "unreadable"): CSSStyleSheet {
  const list = rules === "unreadable" ? null : rules.map((cssText) => ({ cssText, type: cssText.startsWith("@font-face") ? 5 : 1 }));
  return {
    href,
    get cssRules() {
      if (!list) throw new DOMException("cross-origin", "SecurityError");
      return list;
    },
  } as unknown as CSSStyleSheet;
}

function fakeFetch(failing: string[] = []): { toDataUrl: ToDataUrl; asked: string[] } {
  const asked: string[] = [];
  return {
    asked,
    toDataUrl: async (url) => {
      asked.push(url);
      if (failing.includes(url)) throw new Error("404");
      return `data:font/woff2;base64,${btoa(url.slice(url.lastIndexOf("/") + 1))}`;
    },
  };
}

const FONT =
  '@font-face { font-family: KaTeX_Main; src: url("/assets/main.woff2") format("woff2"), url(/assets/main.woff) format("woff"); }';

describe("collected style rules", () => {
  it("take every readable rule in order, and font faces only when fonts are embedded", async () => {
    const sheets = [sheet(null, [".a { }", FONT]), sheet("https://other.example/x.css", "unreadable"), sheet(null, [".b { }"])];
    const { toDataUrl, asked } = fakeFetch();
    expect(await collectStyleRules(sheets, { embedFonts: false, baseUrl: BASE, toDataUrl })).toBe(".a { }\n.b { }");
    expect(asked).toEqual([]);
  });

  it("inline a font's same-origin references, every occurrence, and keep the rest as written", async () => {
    const rule =
      "@font-face { font-family: F; src: url('/assets/f.woff2'), url(\"/assets/f.woff2\"), url(https://cdn.example/f.ttf)," +
      " url(data:font/ttf;base64,AAAA), url(/assets/gone.woff); }";
    const { toDataUrl, asked } = fakeFetch(["app://localhost/assets/gone.woff"]);
    const out = await collectStyleRules([sheet(null, [rule])], { embedFonts: true, baseUrl: BASE, toDataUrl });
    const f = `data:font/woff2;base64,${btoa("f.woff2")}`;
    expect(out).toBe(
      `@font-face { font-family: F; src: url('${f}'), url("${f}"), url(https://cdn.example/f.ttf),` +
        " url(data:font/ttf;base64,AAAA), url(/assets/gone.woff); }",
    );
    expect(asked).toEqual(["app://localhost/assets/f.woff2", "app://localhost/assets/gone.woff"]);
  });

  it("resolve a sheet's relative references against the sheet", async () => {
    const { toDataUrl, asked } = fakeFetch();
    const rule = "@font-face { src: url(fonts/k.woff2); }";
    await collectStyleRules([sheet("app://localhost/assets/index.css", [rule])], { embedFonts: true, baseUrl: BASE, toDataUrl });
    expect(asked).toEqual(["app://localhost/assets/fonts/k.woff2"]);
  });
});

describe("cleaned column", () => {
  it("loses controls, editing and focus stops, gains blob pictures inline, and leaves the page alone", async () => {
    const live = document.createElement("article");
    live.className = "pm-doc";
    live.setAttribute("tabindex", "-1");
    live.innerHTML = [
      '<div class="pm-code"><div class="pm-code__bar"><span>js</span><button>Copy</button></div><pre><code>x</code></pre></div>',
      '<div contenteditable="true" tabindex="0">note</div>',
      '<img src="blob:app://localhost/1" alt="held"><img src="blob:app://localhost/2" alt="lost"><img src="data:image/png;base64,AA" alt="kept">',
    ].join("");
    const before = live.outerHTML;
    const toDataUrl: ToDataUrl = async (url) => {
      if (url.endsWith("/2")) throw new Error("revoked");
      return "data:image/png;base64,QQ==";
    };
    const copy = await cleanColumn(live, toDataUrl);
    expect(live.outerHTML).toBe(before);
    expect(copy.querySelector("button")).toBeNull();
    expect(copy.querySelector(".pm-code__bar span")?.textContent).toBe("js");
    expect(copy.querySelectorAll("[contenteditable], [tabindex]")).toHaveLength(0);
    expect(copy.hasAttribute("tabindex")).toBe(false);
    expect([...copy.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual([
      "data:image/png;base64,QQ==",
      "blob:app://localhost/2",
      "data:image/png;base64,AA",
    ]);
  });
});

describe("bars once their buttons are gone", () => {
  // [a data view's or code frame's markup, the bars the copy keeps]
  it.each<[string, string, string[]]>([
    [
      "a data view's bare format name and its frame's empty bar",
      '<div class="pm-dataview"><div class="pm-dataview__bar"><span class="pm-dataview__fmt">JSON</span><div class="pm-dataview__toggle"><button>Pretty</button><button>Raw</button></div></div><div class="pm-code"><div class="pm-code__bar"><button>Copy</button></div><pre><code>{}</code></pre></div></div>',
      [],
    ],
    [
      "a data view that could not be parsed keeps its note",
      '<div class="pm-dataview"><div class="pm-dataview__bar"><span class="pm-dataview__fmt">YAML</span><span class="pm-dataview__err">couldn\'t parse — showing raw</span></div></div>',
      ["YAMLcouldn't parse — showing raw"],
    ],
    [
      "a data view too deep to pretty-print keeps its note",
      '<div class="pm-dataview"><div class="pm-dataview__bar"><span class="pm-dataview__fmt">JSON</span><span class="pm-dataview__note">too deeply nested</span></div></div>',
      ["JSONtoo deeply nested"],
    ],
    [
      "a code block keeps its language",
      '<div class="pm-code"><div class="pm-code__bar"><span class="pm-code__lang">js</span><button>Copy</button></div><pre><code>x</code></pre></div>',
      ["js"],
    ],
  ])("%s", async (_name, markup, kept) => {
    const live = document.createElement("article");
    live.innerHTML = markup;
    const copy = await cleanColumn(live, async (url) => url);
    expect([...copy.querySelectorAll(".pm-dataview__bar, .pm-code__bar")].map((b) => b.textContent)).toEqual(kept);
  });
});
