import { describe, expect, it, vi } from "vitest";
import { act } from "react";
import { renderToString } from "react-dom/server";
import { makeContext, mountComplete, renderMarkdown } from "./testing";
import { MarkdownView, unwrapUnits } from "./MarkdownView";
import { slugify } from "./slug";
import { splitFrontMatter } from "./frontMatter";

const squash = (s: string) => s.replace(/\s*\n\s*/g, "").trim();

describe("math and dollar signs", () => {
  it.each([
    ["two prices stay text", "It costs $5 to $9 today.", 0, 0, "It costs $5 to $9 today."],
    ["double dollars inline", "Area is $$a^2$$ here.", 1, 0, null],
    ["dollar fence is display math", "$$\nx = 1\n$$", 1, 1, null],
    ["math fence is display math", "```math\ny = 2\n```", 1, 1, null],
  ])("%s", async (_name, md, katex, display, text) => {
    const el = await renderMarkdown(md);
    expect(el.querySelectorAll(".katex")).toHaveLength(katex);
    expect(el.querySelectorAll(".katex-display")).toHaveLength(display);
    expect(el.querySelector("pre")).toBeNull();
    if (text) expect(el.textContent).toBe(text);
  });

  it("shows a rejected formula in place and renders the rest", async () => {
    const el = await renderMarkdown("$$\n\\frac{1}{\n$$\n\nafter");
    const err = el.querySelector(".katex-error");
    expect(err?.getAttribute("title")).toMatch(/ParseError/);
    expect(el.querySelector("p")?.textContent).toBe("after");
  });
});

describe("headings", () => {
  it.each([
    ["Tables (column alignment)", "tables-column-alignment"],
    ["A — B", "a-b"],
    ["A - B", "a---b"],
    ["Café", "caf"],
    ["Café 日本語", "caf"],
    // Without an ASCII letter or digit, the heading keeps its own letters.
    ["日本語の見出し", "日本語の見出し"],
    ["Привет, мир!", "привет-мир"],
    ["مرحبا بالعالم", "مرحبا-بالعالم"],
    ["हिन्दी शीर्षक", "हिन्दी-शीर्षक"],
    ["🎉 !", ""],
    ["  Mixed_case   words  ", "mixed_case-words"],
  ])("slug of %j is %j", (text, slug) => {
    expect(slugify(text)).toBe(slug);
  });

  it("gives a heading with math the id of the text it shows, as a wiki link to it spells it", async () => {
    const el = await renderMarkdown("## Math $$x^2$$ head");
    expect(el.querySelector("h2")?.id).toBe(slugify("Math $$x^2$$ head"));
    expect(el.querySelector("h2")?.id).toBe("math-x2-head");
  });

  it("gives every heading only its slug id", async () => {
    const el = await renderMarkdown("# Notes\n\ntext\n\n## Notes {.x}\n\n### `code` and *em*");
    const hs = [...el.querySelectorAll("h1,h2,h3")];
    expect(hs.map((h) => h.id)).toEqual(["notes", "notes-x", "code-and-em"]);
    expect(hs.every((h) => h.attributes.length === 1)).toBe(true);
  });

  // The first keeps its slug (links to it still land); later equal ones are
  // numbered as GitHub numbers them, at any depth and whatever wraps them.
  it.each([
    ["three equal", "# Notes\n\n## Notes\n\n### notes", ["notes", "notes-1", "notes-2"]],
    ["a numbered one written out", "# Notes\n\n# Notes 1\n\n# Notes", ["notes", "notes-1", "notes-2"]],
    ["written out first", "# Notes-1\n\n# Notes\n\n# Notes", ["notes-1", "notes", "notes-2"]],
    ["quoted, listed and in raw HTML", "# A\n\n> # A\n\n- ## A\n\n<div>\n\n## A\n\n</div>", ["a", "a-1", "a-2", "a-3"]],
    ["with math", "# x $$y$$\n\n# x y", ["x-y", "x-y-1"]],
    ["empty", "#\n\n#", ["", "-1"]],
  ])("numbers equal headings: %s", async (_name, md, ids) => {
    const el = await renderMarkdown(md);
    expect([...el.querySelectorAll("h1,h2,h3")].map((h) => h.id)).toEqual(ids);
  });

  it("counts equal headings over the whole text, also when pieces far apart are rendered again", async () => {
    // Pieces are cut about every 1.5 KB: these headings stand in different ones.
    const filler = (n: number) => Array.from({ length: n }, (_, i) => `Paragraph ${i} ${"words ".repeat(30)}`).join("\n\n");
    const text = `# Notes\n\n${filler(12)}\n\n## Notes\n\n${filler(12)}\n\n## Notes\n`;
    const m = await mountComplete(text);
    const ids = () => [...m.container.querySelectorAll("h1,h2")].map((h) => h.id);
    expect(ids()).toEqual(["notes", "notes-1", "notes-2"]);
    expect(new Set([...m.container.querySelectorAll("h1,h2")].map((h) => h.closest(".pm-unit"))).size).toBe(3);
    // A reload that adds one at the top renumbers the held pieces below it.
    let done!: () => void;
    const complete = new Promise<void>((r) => (done = r));
    await m.rerender(<MarkdownView source={`## Notes\n\n${text}`} onComplete={done} />);
    await act(() => complete);
    expect(ids()).toEqual(["notes", "notes-1", "notes-2", "notes-3"]);
    m.unmount();
  });
});

describe("code choice", () => {
  it.each([
    // Every fence is a block with its frame, however short.
    ["one-line fence without language", "```\nsolo\n```", ".pm-code", "text"],
    ["one-line indented code", "text\n\n    solo", ".pm-code", "text"],
    ["raw pre and code", "<pre><code>solo</code></pre>", ".pm-code", "text"],
    ["raw code in a line", "a <code>b</code> c", "p > code.pm-inline-code", null],
    ["c++ keeps its whole name", "```c++\nint a;\n```", "code.language-c\\+\\+", "c++"],
    ["c# keeps its whole name", "```c#\nint a;\n```", "code.language-c\\#", "c#"],
    ["one-line fence with language is a block", "```sh\nls\n```", ".pm-code", "sh"],
    ["inline code span", "a `b` c", "p > code.pm-inline-code", null],
    ["several lines without language", "```\na\nb\n```", ".pm-code", "text"],
    ["Mermaid in capitals is code", "```Mermaid\ngraph TD\n```", ".pm-code", "Mermaid"],
    ["typed data fence", "```JSON\n{\"a\": 1}\n```", ".pm-dataview", null],
    ["untyped JSON fence", "```\n{\"a\": [1, 2]}\n```", ".pm-dataview", null],
    ["untyped TOML-like fence is code", "```\nname = \"x\"\nsize = 2\n```", ".pm-code", "text"],
    ["untyped log is code", "```\nError: connection refused\n    at connect (net.js:10:5)\n```", ".pm-code", "text"],
  ])("%s", async (_name, md, selector, label) => {
    const el = await renderMarkdown(md);
    expect(el.querySelector(selector)).not.toBeNull();
    if (label) expect(el.querySelector(".pm-code__lang")?.textContent).toBe(label);
  });
});

describe("raw HTML and URLs", () => {
  it("keeps a div's class, prefixes its id and drops handlers", async () => {
    const el = await renderMarkdown('<div class="note" id="a" onclick="x()">hi<b onmouseover="y()">!</b></div>');
    expect(squash(unwrapUnits(el).innerHTML)).toBe('<div class="note" id="user-content-a">hi<b>!</b></div>');
  });

  // GFM's tag filter: these tags show as the text written, and the document
  // goes on after them instead of becoming their text (or vanishing).
  it.each([
    ["xmp", "<xmp>\n\n*after*", "&lt;xmp&gt;<p><em>after</em></p>"],
    ["plaintext", "a <plaintext> b\n\n*after*", "<p>a &lt;plaintext&gt; b</p><p><em>after</em></p>"],
    ["title", "<title>T</title>\n\n*after*", "&lt;title&gt;T&lt;/title&gt;<p><em>after</em></p>"],
    ["textarea", "x <TEXTAREA rows=2>\n\n*after*", "<p>x &lt;TEXTAREA rows=2&gt;</p><p><em>after</em></p>"],
    ["style", "<style>p{display:none}</style>\n\nafter", "&lt;style&gt;p{display:none}&lt;/style&gt;<p>after</p>"],
    ["script", '<div>hi<script>alert(1)</script></div>', "<div>hi&lt;script&gt;alert(1)&lt;/script&gt;</div>"],
    ["iframe", '<iframe src="https://example.com"></iframe>\n\nafter', '&lt;iframe src="https://example.com"&gt;&lt;/iframe&gt;<p>after</p>'],
    ["noembed and noframes", "<noembed>a</noembed> <noframes/>", "<p>&lt;noembed&gt;a&lt;/noembed&gt; &lt;noframes/&gt;</p>"],
    ["a longer name is left alone", "<titles>x</titles> <b>b</b>", "<p>x <b>b</b></p>"],
  ])("shows raw %s as text", async (_name, md, html) => {
    const el = await renderMarkdown(md);
    expect(squash(unwrapUnits(el).innerHTML).replace(/ data-source-line="\d+"/g, "")).toBe(html);
    expect(el.querySelector("xmp, plaintext, title, textarea, style, script, iframe, noembed, noframes")).toBeNull();
  });

  // A pre that wraps one code element alone is a code block; any other raw
  // pre keeps its line breaks and spaces.
  it.each([
    ["ASCII art", "<pre>\n +--+\n |  |\n +--+\n</pre>", "pre.pm-pre", " +--+\n |  |\n +--+\n"],
    ["CommonMark example 148", "<pre language=\"haskell\"><code>\nimport Text.HTML.TagSoup\n\nmain :: IO ()\n</code></pre>\nokay", ".pm-code code", "\nimport Text.HTML.TagSoup\n\nmain :: IO ()"],
    ["text beside a code span", "<pre>run <code>make</code>\n  then go</pre>", "pre.pm-pre", "run make\n  then go"],
    ["one code with blank lines around", "<pre><code>a\n  b</code>\n</pre>", ".pm-code code", "a\n  b"],
  ])("raw pre: %s", async (_name, md, selector, text) => {
    const el = await renderMarkdown(md);
    expect(el.querySelector(selector)?.textContent).toBe(text);
  });

  it.each([
    ["inline svg keeps only its text", "<svg><text>label</text><circle r=\"1\"/></svg>", "<p>label</p>"],
  ])("removes %s", async (_name, md, html) => {
    const el = await renderMarkdown(md);
    expect(squash(unwrapUnits(el).innerHTML).replace(/ data-source-line="\d+"/g, "")).toBe(html);
  });

  it("renders a raw img through the picture component without its handler", async () => {
    const assetUrl = vi.fn(async () => "data:image/png;base64,AAAA");
    const el = await renderMarkdown('<img src="pic.png" onerror="alert(1)">', { fileAccess: { assetUrl } });
    await act(async () => {});
    const img = el.querySelector("img.pm-img");
    expect(img?.getAttribute("src")).toBe("data:image/png;base64,AAAA");
    expect(img?.hasAttribute("onerror")).toBe(false);
    expect(assetUrl).toHaveBeenCalledWith("pic.png");
  });

  it.each([
    ["markdown", "![a](HTTP://EXAMPLE.COM/x.png)"],
    ["raw HTML", '<img alt="a" src="Https://example.com/x.png">'],
  ])("blocks a remote %s picture whatever the scheme's case", async (_name, md) => {
    const assetUrl = vi.fn();
    const el = await renderMarkdown(md, { fileAccess: { assetUrl } });
    expect(el.querySelector(".pm-img--blocked")?.textContent).toBe("🚫 a (remote image blocked)");
    expect(assetUrl).not.toHaveBeenCalled();
  });

  it("shows a data URL picture directly", async () => {
    const assetUrl = vi.fn();
    const src = "data:image/png;base64,iVBORw0KGgo=";
    const el = await renderMarkdown(`![dot](${src})`, { fileAccess: { assetUrl } });
    expect(el.querySelector("img")?.getAttribute("src")).toBe(src);
    expect(assetUrl).not.toHaveBeenCalled();
  });

  it("keeps footnote links pointing at their targets", async () => {
    const el = await renderMarkdown("Claim[^n].\n\n[^n]: Source.");
    const ref = el.querySelector("sup a")!;
    const note = el.querySelector(ref.getAttribute("href")!)!;
    expect(note.tagName).toBe("LI");
    const back = note.querySelector("a")!.getAttribute("href")!;
    expect(el.querySelector(back)).toBe(ref);
    // Their label is for screen readers only.
    expect(el.querySelector("section h2")?.outerHTML).toBe('<h2 id="footnotes" class="pm-visually-hidden">Footnotes</h2>');
  });

  it("links a reference inside a footnote to the document's definition, also when the text is cut into pieces", async () => {
    const filler = Array.from({ length: 30 }, (_, i) => `Filler ${i}, so that the note and the definition fall into other pieces.`).join("\n\n");
    for (const source of [
      "Claim[^n].\n\n[^n]: See [docs].\n\n[docs]: https://example.org/docs",
      `Claim[^n].\n\n[^n]: See [docs].\n\n${filler}\n\n- [docs]: https://example.org/docs\n`,
    ]) {
      const el = await renderMarkdown(source);
      expect(el.querySelector(".footnotes li a")?.outerHTML).toBe('<a href="https://example.org/docs">docs</a>');
    }
  });

  it("renders tables with alignment and task lists", async () => {
    const el = await renderMarkdown("| a | b |\n|:-:|---|\n| 1 | 2 |\n\n- [x] done\n- [ ] open");
    expect(el.querySelector("th")?.getAttribute("style")).toBe("text-align: center;");
    const boxes = [...el.querySelectorAll("li.task-list-item > input")] as HTMLInputElement[];
    expect(boxes.map((b) => [b.type, b.disabled, b.checked])).toEqual([
      ["checkbox", true, true],
      ["checkbox", true, false],
    ]);
  });
});

describe("links", () => {
  const cases: Array<[string, string, "external" | "link" | "none", string?]> = [
    ["web link", "[x](https://example.com/a?b=1)", "external", "https://example.com/a?b=1"],
    ["autolink", "<https://example.com>", "external", "https://example.com"],
    ["document with fragment", "[x](notes/other.md#part-two)", "link", "notes/other.md#part-two"],
    ["spaces are percent-encoded", "[x](<my notes.md>)", "link", "my%20notes.md"],
    ["mailto", "[x](mailto:a@b.c)", "link", "mailto:a@b.c"],
    ["in-page anchor", "[x](#intro)", "none"],
    ["script scheme", "[x](javascript:alert(1))", "link", ""],
    ["script scheme with entities", "[x](jav&#x09;ascript:alert(1))", "link", ""],
    ["data URL", "[x](data:text/html;base64,PHNjcmlwdD4=)", "link", ""],
    // Schemes are case-insensitive: every spelling passes the same lists.
    ["upper-case web scheme", "[x](HTTPS://EXAMPLE.COM/X)", "external", "https://EXAMPLE.COM/X"],
    ["mixed-case raw link", '<a href="Http://example.com">x</a>', "external", "http://example.com"],
    ["upper-case mailto", "[x](MAILTO:a@b.c)", "link", "mailto:a@b.c"],
    ["upper-case script scheme", "[x](JAVASCRIPT:alert(1))", "link", ""],
  ];
  it.each(cases)("%s", async (_name, md, kind, arg) => {
    const openExternal = vi.fn();
    const onLink = vi.fn();
    const el = await renderMarkdown(md, { openExternal, onLink });
    const a = el.querySelector("a")!;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    await act(async () => {
      a.dispatchEvent(click);
    });
    expect(click.defaultPrevented).toBe(kind !== "none");
    expect(openExternal.mock.calls).toEqual(kind === "external" ? [[arg]] : []);
    expect(onLink.mock.calls).toEqual(kind === "link" ? [[arg]] : []);
    expect([...a.attributes].map((x) => x.name).filter((n) => n !== "href" && n !== "class")).toEqual([]);
  });
});

describe("source lines and front matter", () => {
  it("marks top-level blocks with their file line, after the front matter", async () => {
    const file = "---\ntitle: T\ntags: a\n---\n\nFirst para.\n\n# Head\n\n- item\n\n  nested\n\n> quote";
    const fm = splitFrontMatter(file);
    expect(fm.lineOffset).toBe(4);
    const el = await renderMarkdown(fm.body, {}, fm.lineOffset);
    const marks = [...el.querySelectorAll("[data-source-line]")].map((n) => [n.tagName, n.getAttribute("data-source-line")]);
    expect(marks).toEqual([
      ["P", "6"],
      ["UL", "10"],
      ["BLOCKQUOTE", "14"],
    ]);
    expect(file.split("\n")[5]).toBe("First para.");
  });
});

describe("byte order mark", () => {
  it("is skipped before front matter and when the whole file is rendered", async () => {
    const file = "\uFEFF---\ntitle: T\n---\n# Head";
    const fm = splitFrontMatter(file);
    expect([fm.meta.title, fm.body]).toEqual(["T", "# Head"]);
    // The preview page renders the whole text, BOM and all.
    const el = await renderMarkdown("\uFEFF# Head\n\ntext");
    expect(el.querySelector("h1")?.id).toBe("head");
  });
});

describe("context", () => {
  it("refuses to render outside a provider", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderToString(<MarkdownView source="x" />)).toThrow("useReader must be used within ReaderContext");
    spy.mockRestore();
  });

  it("keeps diagrams and code mounted across unrelated context changes", async () => {
    const ctx = makeContext();
    const m = await mountComplete("```js\na\nb\n```", ctx);
    const before = m.container.querySelector(".pm-code");
    await m.rerender(<MarkdownView source={"```js\na\nb\n```"} />, { ...ctx, docRel: "other.md" });
    expect(m.container.querySelector(".pm-code")).toBe(before);
    m.unmount();
  });
});
