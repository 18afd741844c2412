import { describe, expect, it } from "vitest";
import { act } from "react";
import vectors from "./fixtures/attack/dompurify-vectors.json";
import { renderMarkdown } from "./testing";

const URL_ATTRS = ["href", "src", "action", "formaction", "xlink:href", "poster", "background", "cite", "srcset", "data"];

/** Everything a document must never carry, whatever its author wrote. */
function violations(root: HTMLElement): string[] {
  const found: string[] = [];
  for (const el of root.querySelectorAll("*")) {
    const tag = el.tagName.toLowerCase();
    if (["script", "form", "iframe", "object", "embed", "base", "meta", "link", "style", "frame", "frameset"].includes(tag)) {
      found.push(`<${tag}>`);
    }
    const inKatex = el.closest(".katex") !== null;
    for (const attr of el.attributes) {
      const name = attr.name.toLowerCase();
      const value = attr.value.replace(/[\u0000-\u0020\u007f-\u00a0\u1680\u180e\u2000-\u200b\u2028\u2029\u205f\u3000\ufeff]/g, "").toLowerCase();
      if (name.startsWith("on")) found.push(`${tag}[${name}]`);
      if (name === "style" && !inKatex) found.push(`${tag}[style]`);
      if (URL_ATTRS.includes(name) && /^(javascript|vbscript|data):/.test(value)) {
        if (!(tag === "img" && name === "src" && value.startsWith("data:image/"))) found.push(`${tag}[${name}=${attr.value}]`);
      }
    }
  }
  return found;
}

// Markdown's own ways in: link syntax, entities, autolinks, definitions,
// math and tables that might smuggle markup past the HTML sanitiser.
const markdownVectors = [
  "[a](javascript:alert(1))",
  "[a](JaVaScRiPt:alert(1))",
  "[a](java\tscript:alert(1))",
  "[a](&#106;avascript:alert(1))",
  "[a](&#x6A;&#x61;vascript&#58;alert(1))",
  "[a](javascript&colon;alert(1))",
  "[a]( javascript:alert(1) )",
  "[a](<javascript:alert(1)>)",
  "<javascript:alert(1)>",
  "<JAVASCRIPT:alert(1)>",
  "[a][ref]\n\n[ref]: javascript:alert(1)",
  "[ref]\n\n[ref]: data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==",
  "[a](data:text/html,<script>alert(1)</script>)",
  "![a](javascript:alert(1))",
  "![a](data:text/html,<script>alert(1)</script>)",
  "[a](vbscript:msgbox(1))",
  '<a href="javascript:alert(1)">x</a>',
  '<a href="&#x6A;avascript:alert(1)">x</a>',
  '<img src="x" onerror="alert(1)">',
  "<img src=x onerror=alert(1)//>",
  '<p onmouseover="alert(1)">hover</p>',
  "<details open ontoggle=alert(1)><summary>s</summary></details>",
  "<svg><script>alert(1)</script></svg>",
  "<svg onload=alert(1)><a xlink:href=\"javascript:alert(1)\">x</a></svg>",
  "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>",
  "$$\n\\href{javascript:alert(1)}{x}\n$$",
  "$$\\htmlClass{x}{y}\\htmlId{a}{b}\\htmlStyle{color:red}{c}\\url{javascript:alert(1)}$$",
  "```math\n\\href{javascript:alert(1)}{click}\n```",
  "| a |\n|---|\n| <img src=x onerror=alert(1)> |",
  "| <script>alert(1)</script> |\n|---|\n| x |",
  "<table><tr><td><style><img src=x onerror=alert(1)></style></td></tr></table>",
  "<kbd onclick=alert(1)>k</kbd>",
  "<form action=\"javascript:alert(1)\"><button formaction=\"javascript:alert(2)\">go</button></form>",
  '<object data="javascript:alert(1)"></object><embed src="javascript:alert(1)">',
  '<iframe srcdoc="<script>alert(1)</script>"></iframe>',
  '<base href="javascript:/">[rel](x.md)',
  '<meta http-equiv="refresh" content="0;url=javascript:alert(1)">',
  "<style>@import url(javascript:alert(1));</style>",
  '<div style="background:url(javascript:alert(1))">x</div>',
  "[x](#\" onclick=\"alert(1))",
  "<a href=\"#\" onclick=\"alert(1)\">[[Notes]]</a>",
  "![[x.png\" onerror=\"alert(1)]]",
  "[[javascript:alert(1)]]",
  "```mermaid\n<img src=x onerror=alert(1)>\n```",
  "<!-- <img src=x onerror=alert(1)> -->",
  "<![CDATA[<img src=x onerror=alert(1)>]]>",
];

describe("sanitising", () => {
  it.each(vectors.map((v, i) => [i, v]))("public vector %i leaves nothing active", async (_i, vector) => {
    const el = await renderMarkdown(vector as string);
    await act(async () => {});
    expect(violations(el)).toEqual([]);
  });

  it.each(markdownVectors)("markdown vector %j leaves nothing active", async (vector) => {
    const el = await renderMarkdown(vector, { resolveWiki: (t) => (t === "Notes" ? "notes.md" : null) });
    await act(async () => {});
    expect(violations(el)).toEqual([]);
  });

  it("catches what it is looking for", async () => {
    const bad = document.createElement("div");
    bad.innerHTML = '<a href=" java\tscript:x()">a</a><img src="data:text/html,x" onload="x()"><form></form>';
    expect(violations(bad)).toEqual(["a[href= java\tscript:x()]", "img[src=data:text/html,x]", "img[onload]", "<form>"]);
  });
});
