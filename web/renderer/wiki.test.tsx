import { describe, expect, it, vi } from "vitest";
import { act } from "react";
import { candidateAssetPaths } from "./blocks/DocImage";
import { renderMarkdown } from "./testing";

// The document view owns the folder's index; a table stands in for it here,
// keyed by the referring document's folder and the target as written, so a
// case also shows what the renderer asks for.
const RESOLVED: Record<string, string> = {
  "sub|guide/intro": "guide/intro.md",
  "sub|Notes": "sub/notes.md",
  "|notes": "notes.md",
};
const resolve = (target: string, fromDir: string): string | null => RESOLVED[`${fromDir}|${target}`] ?? null;

describe("wiki links in documents", () => {
  const ctx = (docDir: string) => ({ docDir, resolveWiki: resolve });

  it("links resolved targets relatively, with a heading fragment and label", async () => {
    const el = await renderMarkdown("See [[guide/intro#Getting started|start here]] and [[Notes]].", ctx("sub"));
    const links = [...el.querySelectorAll("a")];
    expect(links.map((a) => a.getAttribute("href"))).toEqual(["../guide/intro.md#getting-started", "notes.md"]);
    expect(links.map((a) => a.innerHTML)).toEqual([
      '<span class="pm-wikilink">start here</span>',
      '<span class="pm-wikilink">Notes</span>',
    ]);
  });

  it("shows unresolved targets as a span and never as a link", async () => {
    const el = await renderMarkdown("[[missing|Label]] and [[gone]]", ctx(""));
    expect(el.querySelector("a")).toBeNull();
    expect([...el.querySelectorAll(".pm-wikilink--unresolved")].map((s) => [s.className, s.textContent])).toEqual([
      ["pm-wikilink pm-wikilink--unresolved", "Label"],
      ["pm-wikilink pm-wikilink--unresolved", "gone"],
    ]);
  });

  it("leaves code, fences, link text and raw HTML literal", async () => {
    const md = "`[[Notes]]`\n\n```\n[[Notes]]\nx\n```\n\n[see [[Notes]]](a.md)\n\n<p>[[Notes]]</p>";
    const el = await renderMarkdown(md, ctx(""));
    expect(el.querySelectorAll(".pm-wikilink")).toHaveLength(0);
    expect(el.textContent!.match(/\[\[Notes\]\]/g)).toHaveLength(4);
  });

  it("embeds pictures by extension and notes as boxes", async () => {
    const assetUrl = vi.fn(async (rel: string) => `data:image/png;base64,${btoa(rel)}`);
    const el = await renderMarkdown("![[image.png|A picture]] ![[diagram.SVG#x]] ![[notes]]", {
      ...ctx(""),
      fileAccess: { assetUrl },
    });
    await act(async () => {});
    const imgs = [...el.querySelectorAll("img")];
    expect(imgs.map((i) => i.getAttribute("alt"))).toEqual(["A picture", "diagram.SVG"]);
    expect(assetUrl.mock.calls[0]).toEqual(["image.png"]);
    expect(el.querySelector(".pm-embed > .pm-embed__name > a")?.getAttribute("href")).toBe("notes.md");
    expect(el.textContent).not.toContain("!");
  });
});

describe("pictures", () => {
  it.each([
    ["", "pic.png", ["pic.png", "Attachments/pic.png", "attachments/pic.png"]],
    ["docs", "img/pic.png", ["docs/img/pic.png", "docs/Attachments/pic.png", "docs/attachments/pic.png", "Attachments/pic.png", "attachments/pic.png"]],
    ["docs", "../pic.png", ["pic.png", "docs/Attachments/pic.png", "docs/attachments/pic.png", "Attachments/pic.png", "attachments/pic.png"]],
  ])("candidates from %j for %j", (docDir, path, out) => {
    expect(candidateAssetPaths(docDir, path)).toEqual(out);
  });

  const stored = (files: Record<string, string>, failure = "not_found") =>
    vi.fn(async (rel: string) => {
      if (rel in files) return files[rel];
      throw new Error(rel.startsWith("..") ? "out_of_root" : failure);
    });

  it("finds a picture in the root attachments folder and decodes spaces", async () => {
    const assetUrl = stored({ "attachments/pic.png": "data:image/png;base64,QQ==", "docs/my pic.png": "data:image/png;base64,Qg==" });
    const el = await renderMarkdown("![a](pic.png) ![b](my%20pic.png)", { docDir: "docs", fileAccess: { assetUrl } });
    await act(async () => {});
    expect([...el.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual([
      "data:image/png;base64,QQ==",
      "data:image/png;base64,Qg==",
    ]);
  });

  it.each([
    ["remote picture", "![logo](https://example.com/a.png)", "remote image blocked", "🚫 logo (remote image blocked)", 0],
    ["missing picture", "![](nope.png)", "not_found", "🚫 image (not_found)", 3],
  ])("%s shows the blocked placeholder", async (_name, md, title, text, tries) => {
    const assetUrl = stored({});
    const el = await renderMarkdown(md, { fileAccess: { assetUrl } });
    await act(async () => {});
    const span = el.querySelector(".pm-img--blocked")!;
    expect([span.className, span.getAttribute("title"), span.textContent]).toEqual(["pm-img pm-img--blocked pm-late-size", title, text]);
    expect(assetUrl).toHaveBeenCalledTimes(tries);
  });

  it("falls back to the generic message when failures carry none", async () => {
    const assetUrl = vi.fn(() => Promise.reject(""));
    const el = await renderMarkdown("![x](a.png)", { fileAccess: { assetUrl } });
    await act(async () => {});
    expect(el.querySelector(".pm-img--blocked")!.getAttribute("title")).toBe("image not found");
  });

  it.each([
    ["no address", "![x]()"],
    ["a file address", "![x](file:///etc/passwd)"],
    ["a blob address", "![x](blob:app://localhost/1)"],
    ["a script address", "![x](javascript:alert(1))"],
    ["raw HTML without src", '<img alt="x">'],
  ])("a picture with %s shows its alt text as broken, at once", async (_name, md) => {
    const assetUrl = vi.fn();
    const el = await renderMarkdown(md, { fileAccess: { assetUrl } });
    const span = el.querySelector(".pm-img--broken");
    expect([span?.className, span?.textContent, span?.querySelector("svg.pm-img__mark") !== null]).toEqual([
      "pm-img pm-img--broken pm-late-size",
      " x",
      true,
    ]);
    expect(el.querySelector(".pm-img--loading")).toBeNull();
    expect(assetUrl).not.toHaveBeenCalled();
  });

  it("shows a picture that fails to load as broken", async () => {
    const el = await renderMarkdown("![x](a.png)");
    await act(async () => {});
    await act(async () => el.querySelector("img")!.dispatchEvent(new Event("error")));
    expect(el.querySelector("img")).toBeNull();
    expect(el.querySelector(".pm-img--broken")?.textContent).toBe(" x");
  });

  it.each([
    // markdown, natural width once loaded, width and height
    ["![](b.png)", 320, "calc(320px * var(--text-scale))", ""],
    ["![](icon.svg?v=1)", 20, "calc(20px * var(--text-scale))", ""],
    // An SVG with no size of its own fills the column.
    ["![](diagram.svg)", 0, "calc(100% * var(--text-scale))", ""],
    ['<img src="i.svg" width="20" height="20px">', 0, "calc(20px * var(--text-scale))", "calc(20px * var(--text-scale))"],
    ['<img src="i.png" width="50%">', 640, "50%", ""],
    ['<img src="i.png" height="10">', 640, "", "calc(10px * var(--text-scale))"],
  ])("%s is drawn at its own or its written size", async (md, natural, width, height) => {
    const el = await renderMarkdown(md);
    await act(async () => {});
    const img = el.querySelector("img")!;
    Object.defineProperty(img, "naturalWidth", { value: natural });
    await act(async () => img.dispatchEvent(new Event("load")));
    expect([img.style.width, img.style.height]).toEqual([width, height]);
  });

  it("keeps an SVG that the engine reports as wide as its block filling the column", async () => {
    // WebKit gives an SVG without a size of its own the width it was laid out at.
    const el = await renderMarkdown("![](diagram.svg)\n\n![](b.png)");
    await act(async () => {});
    for (const img of el.querySelectorAll("img")) {
      Object.defineProperty(img.parentElement!, "clientWidth", { value: 652 });
      Object.defineProperty(img, "naturalWidth", { value: 652 });
      await act(async () => img.dispatchEvent(new Event("load")));
    }
    expect([...el.querySelectorAll("img")].map((i) => i.style.width)).toEqual([
      "calc(100% * var(--text-scale))",
      "calc(652px * var(--text-scale))",
    ]);
  });

  it("draws nothing before a picture has loaded", async () => {
    const el = await renderMarkdown("![](a.svg) ![](b.png)");
    await act(async () => {});
    expect([...el.querySelectorAll("img")].map((i) => i.getAttribute("style"))).toEqual([null, null]);
  });

  it.each([
    ["alone in its paragraph", "![a](a.png)", [false]],
    ["alone inside a link", "[![a](a.svg)](https://example.com)", [false]],
    ["alone in a tight list item", "- ![a](a.png)\n- b", [false]],
    ["in a line of text", "Status ![ok](ok.svg) passing", [true]],
    ["beside another picture", "[![a](a.svg)](https://a.org) [![b](b.svg)](https://b.org)", [true, true]],
    ["in a heading", "# ![logo](l.svg) Project", [true]],
  ])("a picture %s stays in the line: %j", async (_name, md, inline) => {
    const el = await renderMarkdown(md);
    await act(async () => {});
    expect([...el.querySelectorAll(".pm-img-box")].map((b) => b.classList.contains("pm-img-box--inline"))).toEqual(inline);
  });
});
