import { describe, expect, it, vi } from "vitest";
import { act } from "react";
import { candidateAssetPaths } from "./DocImage";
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

  it("embeds pictures by extension and links everything else", async () => {
    const assetUrl = vi.fn(async (rel: string) => `data:image/png;base64,${btoa(rel)}`);
    const el = await renderMarkdown("![[image.png|A picture]] ![[diagram.SVG#x]] ![[notes]]", {
      ...ctx(""),
      fileAccess: { assetUrl },
    });
    await act(async () => {});
    const imgs = [...el.querySelectorAll("img")];
    expect(imgs.map((i) => i.getAttribute("alt"))).toEqual(["A picture", "diagram.SVG"]);
    expect(assetUrl.mock.calls[0]).toEqual(["image.png"]);
    expect(el.querySelector("a")?.getAttribute("href")).toBe("notes.md");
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
    expect([span.className, span.getAttribute("title"), span.textContent]).toEqual(["pm-img pm-img--blocked", title, text]);
    expect(assetUrl).toHaveBeenCalledTimes(tries);
  });

  it("falls back to the generic message when failures carry none", async () => {
    const assetUrl = vi.fn(() => Promise.reject(""));
    const el = await renderMarkdown("![x](a.png)", { fileAccess: { assetUrl } });
    await act(async () => {});
    expect(el.querySelector(".pm-img--blocked")!.getAttribute("title")).toBe("image not found");
  });

  it("drops other schemes in the pipeline and stays looking", async () => {
    const assetUrl = vi.fn();
    const el = await renderMarkdown("![x](file:///etc/passwd)", { fileAccess: { assetUrl } });
    await act(async () => {});
    expect(el.querySelector(".pm-img--loading")!.textContent).toBe("x…");
    expect(assetUrl).not.toHaveBeenCalled();
  });

  it("sizes SVG pictures to the column and others to their natural width", async () => {
    const el = await renderMarkdown("![](a.svg?v=1) ![](b.png)");
    await act(async () => {});
    const [svg, png] = [...el.querySelectorAll("img")];
    expect(svg.style.width).toBe("calc(100% * var(--text-scale))");
    expect(png.getAttribute("style")).toBeNull();
    Object.defineProperty(png, "naturalWidth", { value: 320 });
    await act(async () => png.dispatchEvent(new Event("load")));
    expect(png.style.width).toBe("calc(320px * var(--text-scale))");
  });
});
