import { describe, expect, it, vi } from "vitest";
import { makeContext, mountComplete, until } from "./testing";
import type { ReaderContextValue } from "./context";
import { boundText, headingsOf, sectionOf } from "./sections";
import { rebaseLink } from "./paths";

// A folder of notes by path, and the wiki index over it by bare name.
function folder(files: Record<string, string>, over: Partial<ReaderContextValue> = {}) {
  const readText = vi.fn(async (rel: string) => {
    if (!(rel in files)) throw new Error("not_found");
    return files[rel];
  });
  const resolveWiki = (target: string) => Object.keys(files).find((p) => p.replace(/\.md$/, "").split("/").pop() === target.toLowerCase()) ?? null;
  const listeners = new Set<() => void>();
  const ctx = makeContext({
    fileAccess: { assetUrl: async (rel) => `data:image/png;base64,${btoa(rel)}`, readText },
    resolveWiki,
    onFilesChanged: (l) => (listeners.add(l), () => void listeners.delete(l)),
    ...over,
  });
  return { ctx, readText, files, changed: () => listeners.forEach((l) => l()) };
}

const text = (el: Element | null) => el?.textContent?.replace(/\s+/g, " ").trim();

describe("embedded notes", () => {
  it("shows the note in a framed box under its name, which links to it", async () => {
    const { ctx } = folder({ "sub/b.md": "---\ntitle: B\n---\n# Bee\n\nbody of b" });
    const el = (await mountComplete("before\n\n![[b]]\n\nafter", ctx)).container;
    await until(() => !!el.querySelector(".pm-embed p"), "the note's text");
    const box = el.querySelector("div.pm-embed")!;
    expect(box.getAttribute("data-source-line")).toBe("3");
    expect(box.querySelector(".pm-embed__name a")?.getAttribute("href")).toBe("sub/b.md");
    expect(text(box.querySelector(".pm-note-preview"))).toBe("Bee body of b");
    // Its elements carry no ids that would stand beside the page's own.
    expect(box.querySelectorAll(".pm-note-preview [id]")).toHaveLength(0);
  });

  it("shows only the section a heading names", async () => {
    const note = "# Top\n\nintro\n\n## Setup\n\nsteps\n\n### Detail\n\nfine\n\n## Use\n\nlater";
    const { ctx } = folder({ "b.md": note });
    const el = (await mountComplete("![[b#Setup]]", ctx)).container;
    await until(() => !!el.querySelector(".pm-note-preview h2"), "the section");
    expect(text(el.querySelector(".pm-note-preview"))).toBe("Setup steps Detail fine");
    expect(text(el.querySelector(".pm-embed__name"))).toBe("b › Setup");
  });

  it("shows a missing note, and one that cannot be read, in the missing wiki-link style", async () => {
    const { ctx } = folder({ "b.md": "x" }, {});
    const failing = { ...ctx, resolveWiki: (t: string) => (t === "gone" ? "gone.md" : null) };
    const el = (await mountComplete("![[nowhere]]\n\n![[gone]]", failing)).container;
    await until(() => el.querySelectorAll(".pm-wikilink--unresolved").length === 2, "both missing");
    const missing = [...el.querySelectorAll(".pm-wikilink--unresolved")];
    expect(missing.map((m) => [m.textContent, m.getAttribute("title")])).toEqual([
      ["nowhere", null],
      ["not_found", "not_found"],
    ]);
    expect(el.querySelectorAll(".pm-embed")).toHaveLength(1);
  });

  it("stops a note that embeds itself back three notes deep", async () => {
    const { ctx, readText } = folder({ "a.md": "in a ![[b]]", "b.md": "in b\n\n![[a]]" });
    const el = (await mountComplete("![[a]]", ctx)).container;
    await until(() => !!el.querySelector(".pm-embed__note"), "the stop");
    expect(el.querySelectorAll(".pm-embed")).toHaveLength(4);
    expect(el.querySelectorAll(".pm-note-preview")).toHaveLength(3);
    expect(text(el.querySelector(".pm-embed__note"))).toBe("embedded too deeply");
    expect(readText.mock.calls.map((c) => c[0])).toEqual(["a.md", "b.md", "a.md"]);
  });

  it("stands between the parts of its paragraph", async () => {
    const { ctx } = folder({ "b.md": "inner" });
    const el = (await mountComplete("see ![[b]] here", ctx)).container;
    await until(() => !!el.querySelector(".pm-note-preview p"), "the note");
    const blocks = [...el.querySelectorAll(":scope > .pm-unit > *")];
    expect(blocks.map((b) => [b.localName, text(b)])).toEqual([
      ["p", "see"],
      ["div", "binner"],
      ["p", "here"],
    ]);
  });

  it("hands on its links as the open document reads them", async () => {
    const onLink = vi.fn();
    const { ctx } = folder({ "sub/b.md": "[c](c.md) [up](../../x.md) [here](#part) [web](https://x.org)" }, { onLink });
    const el = (await mountComplete("![[b]]", ctx)).container;
    await until(() => el.querySelectorAll(".pm-note-preview a").length === 4, "the links");
    for (const a of el.querySelectorAll<HTMLAnchorElement>(".pm-note-preview a")) a.click();
    expect(onLink.mock.calls.map((c) => c[0])).toEqual(["sub/c.md", "../x.md", "sub/b.md#part"]);
  });

  it("reads the note again when the folder's files change", async () => {
    const { ctx, files, changed } = folder({ "b.md": "first" });
    const el = (await mountComplete("![[b]]", ctx)).container;
    await until(() => text(el.querySelector(".pm-note-preview")) === "first", "the first text");
    files["b.md"] = "second";
    changed();
    await until(() => text(el.querySelector(".pm-note-preview")) === "second", "the new text");
  });
});

describe("sections of a note", () => {
  const note = [
    "# Title",
    "```",
    "# not a heading",
    "```",
    "## Set *up*",
    "a",
    "Other",
    "-----",
    "b",
    "## Set up",
    "c",
    "# [[guide|Guide]] and `code`",
    "d",
  ].join("\n");

  it("finds each heading with the id the page gives it", () => {
    expect(headingsOf(note).map((h) => [h.line, h.level, h.id])).toEqual([
      [0, 1, "title"],
      [4, 2, "set-up"],
      [6, 2, "other"],
      [9, 2, "set-up-1"],
      [11, 1, "guide-and-code"],
    ]);
  });

  it.each([
    ["set-up", "## Set *up*\na"],
    ["set-up-1", "## Set up\nc"],
    ["title", note.split("\n").slice(0, 11).join("\n")],
    ["other", "Other\n-----\nb"],
    ["missing", null],
  ])("section %s", (id, section) => {
    expect(sectionOf(note, id)).toBe(section);
  });

  it("bounds a long text at a line's end with an ellipsis", () => {
    const long = `${"line of text\n".repeat(100)}`;
    const cut = boundText(long, 200);
    expect(cut.length).toBeLessThanOrEqual(203);
    expect(cut.endsWith("text\n\n…")).toBe(true);
    expect(boundText("short", 200)).toBe("short");
  });

  it.each([
    ["c.md", "sub/b.md", "", "sub/c.md"],
    ["c.md#x", "sub/b.md", "sub", "c.md#x"],
    ["../c.md", "sub/b.md", "other", "../c.md"],
    ["../../c.md", "sub/b.md", "", "../c.md"],
    ["../../c.md", "sub/b.md", "deep/er", "../../../c.md"],
    ["#part", "sub/b.md", "", "sub/b.md#part"],
    ["mailto:a@b", "sub/b.md", "", "mailto:a@b"],
    ["", "sub/b.md", "", ""],
  ])("rebaseLink(%j) from %j to %j", (href, from, to, out) => {
    expect(rebaseLink(href, from, to)).toBe(out);
  });
});
