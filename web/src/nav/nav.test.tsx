import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { FixtureHost } from "../files/fixture";
import { mountApp, settle } from "../testing/mountApp";
import { widthForKey } from "./Splitter";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
});

const FILES = {
  "b.md": { text: "b", modifiedMs: 3000 },
  "a.md": { text: "a", modifiedMs: null },
  "C.md": { text: "c", modifiedMs: 9000 },
  "docs/x.md": { text: "x", modifiedMs: 1000 },
  "docs/inner/y.md": { text: "y", modifiedMs: 2000 },
  "only/deeper/z.md": { text: "z" },
  "data/cfg.json": { text: "{}" },
};

const rows = (app: NonNullable<typeof mounted>) =>
  app.$$(".pm-tree__dir, .pm-tree__file").map((b) => `${b.style.paddingLeft} ${b.querySelector(".pm-tree__name")!.textContent}`);

describe("navigation pane", () => {
  it("draws folders first, remembers expansion across re-fetch and sort, forgets it on rebuild", async () => {
    const fixture = new FixtureHost({ files: FILES });
    const app = (mounted = await mountApp(fixture));
    expect(rows(app)).toEqual(["8px docs", "8px only", "8px a.md", "8px b.md", "8px C.md"]);
    await app.click(app.byText(".pm-tree__dir", "▸docs"));
    await app.click(app.byText(".pm-tree__dir", "▸inner"));
    expect(rows(app)).toEqual(["8px docs", "22px inner", "36px y.md", "22px x.md", "8px only", "8px a.md", "8px b.md", "8px C.md"]);
    expect(app.byText(".pm-tree__dir", "▾docs")?.parentElement?.getAttribute("aria-expanded")).toBe("true");

    await app.click(app.$('input[value="modified"]'));
    expect(app.byText(".pm-nav__sortopt", "Modified")?.className).toContain("is-on");
    expect(rows(app)).toEqual(["8px docs", "22px inner", "36px y.md", "22px x.md", "8px only", "8px C.md", "8px b.md", "8px a.md"]);
    expect(app.$$(".pm-tree__date").length).toBe(4);
    await app.click(app.$$(".pm-nav__recurse input")[1]); // Data files: a fresh listing
    expect(rows(app).slice(0, 4)).toEqual(["8px data", "8px docs", "22px inner", "36px y.md"]);
    await app.click(app.$$(".pm-nav__recurse input")[1]);

    await app.click(app.$(".pm-nav__recurse input")); // Subfolders off
    expect(rows(app)).toEqual(["8px C.md", "8px b.md", "8px a.md"]);
    await app.click(app.$(".pm-nav__recurse input"));
    expect(rows(app)).toEqual(["8px docs", "8px only", "8px C.md", "8px b.md", "8px a.md"]);
  });

  it("marks the open document, lists data files on request and says when the root has no files of its own", async () => {
    const fixture = new FixtureHost({ files: FILES });
    const app = (mounted = await mountApp(fixture));
    await app.click(app.byText(".pm-tree__file", "b.md"));
    expect(app.$(".pm-tree__file.is-active")?.textContent).toBe("b.md");
    expect(app.$(".pm-tree__file.is-active")?.parentElement?.getAttribute("aria-selected")).toBe("true");

    const dataBox = app.$$<HTMLInputElement>(".pm-nav__recurse input")[1];
    fixture.calls.length = 0;
    await app.click(dataBox);
    expect(fixture.calls.filter((c) => c.cmd === "fs_tree")).toEqual([{ cmd: "fs_tree", args: { includeData: true } }]);
    expect(rows(app)).toContain("8px data");

    fixture.files = { "sub/only.md": "x" };
    fixture.folders[fixture.root!] = fixture.files;
    await app.click(dataBox);
    await app.click(app.$(".pm-nav__recurse input"));
    expect(app.$(".pm-nav__empty")?.textContent).toBe("No markdown files in this folder. Turn on Subfolders to see nested files.");
  });

  it("puts only the rows in view on the page, each telling its level, place and level size", async () => {
    const files: Record<string, string> = { "top.md": "# Top" };
    for (let i = 0; i < 5000; i++) files[`many/n${String(i).padStart(4, "0")}.md`] = "x";
    const app = (mounted = await mountApp(new FixtureHost({ files, initialDoc: "top.md" })));
    await app.click(app.byText(".pm-tree__dir", "▸many"));
    const items = () => app.$$('[role="treeitem"]');
    const aria = (li: HTMLElement) => ["aria-level", "aria-posinset", "aria-setsize"].map((a) => li.getAttribute(a)).join(" ");
    expect(items().length).toBeLessThan(100);
    expect(aria(items()[0])).toBe("1 1 2");
    expect(aria(items()[1])).toBe("2 1 5000");
    // The list is as tall as all 5,002 rows.
    const row = parseFloat(items()[1].style.top);
    expect(parseFloat(app.$<HTMLElement>(".pm-tree")!.style.height)).toBe(5002 * row);

    const scroll = app.$(".pm-nav__scroll")!;
    await act(async () => {
      scroll.scrollTop = row * 3000;
      scroll.dispatchEvent(new Event("scroll"));
    });
    const names = items().map((li) => li.textContent);
    expect(names).toContain("n2999.md");
    expect(names).not.toContain("n0000.md");
    expect(items().length).toBeLessThan(100);
  });

  it("moves between rows with arrows, Home, End and typed letters, and opens and closes folders", async () => {
    const fixture = new FixtureHost({ files: FILES });
    const app = (mounted = await mountApp(fixture));
    const focused = () => (document.activeElement as HTMLElement | null)?.textContent?.replace(/^[▸▾]/, "");
    const press = async (k: string) => {
      await act(async () => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true })));
      await settle();
    };
    // One row is in the tab order.
    expect(app.$$(".pm-tree button").filter((b) => b.tabIndex === 0).map((b) => b.textContent)).toEqual(["▸docs"]);
    await act(async () => app.byText(".pm-tree__dir", "▸docs")!.focus());
    const steps: [string, string | undefined][] = [
      ["ArrowDown", "only"],
      ["End", "C.md"],
      ["Home", "docs"],
      ["ArrowRight", "docs"], // opens it
      ["ArrowRight", "inner"], // to its first child
      ["ArrowRight", "inner"],
      ["ArrowDown", "y.md"],
      ["ArrowLeft", "inner"], // to the parent
      ["ArrowLeft", "inner"], // closes it
      ["ArrowDown", "x.md"],
      ["ArrowUp", "inner"],
      ["b", "b.md"],
      ["o", "only"], // a new prefix after the pause
    ];
    for (const [k, want] of steps) {
      if (k === "o") await act(() => new Promise((r) => setTimeout(r, 800)));
      await press(k);
      expect(focused(), k).toBe(want);
    }
    expect(rows(app)).toEqual(["8px docs", "22px inner", "22px x.md", "8px only", "8px a.md", "8px b.md", "8px C.md"]);
    expect(app.$$(".pm-tree button").filter((b) => b.tabIndex === 0).map((b) => b.textContent)).toEqual(["▸only"]);
  });

  it("shows the root line, the demo badge and the footer", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    expect(app.$(".pm-nav__root")?.title).toBe("/demo/notes");
    expect(app.$(".pm-badge")?.textContent).toBe("demo");
    expect(app.$(".pm-nav__settings")?.textContent).toBe("⚙ Settings");
    expect(app.$$(".pm-nav__sortopt").map((o) => o.title)).toEqual(["Sort by folder", "Sort by name", "Sort by modified"]);
  });
});

describe("splitter", () => {
  it.each([
    ["ArrowLeft", 300, 284],
    ["ArrowRight", 300, 316],
    ["ArrowLeft", 190, 180],
    ["ArrowRight", 550, 560],
    ["Home", 400, 180],
    ["End", 200, 560],
    ["ArrowUp", 300, null],
  ])("%s from %i gives %j", (key, from, to) => {
    expect(widthForKey(key, from)).toBe(to);
  });

  it("follows the pointer anywhere in the window, clamped, and reports its value", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    const splitter = app.$(".pm-splitter")!;
    expect(splitter.getAttribute("aria-valuenow")).toBe("300");
    await act(async () => splitter.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(document.body.style.cursor).toBe("col-resize");
    await act(async () => window.dispatchEvent(new MouseEvent("mousemove", { clientX: -40 })));
    expect(app.store.get().navWidth).toBe(180);
    await act(async () => window.dispatchEvent(new MouseEvent("mousemove", { clientX: 437.6 })));
    expect(app.$(".pm-nav")!.style.width).toBe("438px");
    await act(async () => window.dispatchEvent(new MouseEvent("mouseup")));
    expect(document.body.style.cursor).toBe("");
    await act(async () => window.dispatchEvent(new MouseEvent("mousemove", { clientX: 900 })));
    expect(app.store.get().navWidth).toBe(438);
    await act(async () => splitter.dispatchEvent(new KeyboardEvent("keydown", { key: "End", bubbles: true })));
    expect(splitter.getAttribute("aria-valuenow")).toBe("560");
  });
});
