import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { FixtureHost } from "../files/fixture";
import { fakeHost } from "../testing/fakeHost";
import type { RecentEntry } from "../host/protocol";
import { mountApp, settle } from "../testing/mountApp";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  vi.useRealTimers();
});

const entries = (dir: string, n: number): RecentEntry[] =>
  Array.from({ length: n }, (_, i) => ({ path: `${dir}/item${i}`, name: `item${i}` }));

const OTHER = {
  "top.md": "# Top",
  "b/late.md": "# Late",
  "a/z.md": "# Z",
  "a/deep/first.md": "# First",
  "a/deep/second.md": "# Second",
};

/** A key pressed where the focus is. */
const press = (key: string, mods: KeyboardEventInit = {}) =>
  act(async () => {
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, ...mods }));
  });

describe("File menu and start page", () => {
  it("lists five recent items of each kind in the menu and every one on the start page", async () => {
    const fixture = new FixtureHost();
    fixture.recentsRecord = { folders: entries("/f", 7), docs: entries("/d", 6) };
    const app = (mounted = await mountApp(fixture));
    expect(app.$$(".pm-start__item")).toHaveLength(13);
    await app.click(app.byText(".pm-btn", "File ▾"));
    // The recent lists are groups of their own inside the menu.
    const menu = app.$$(".pm-menu__pop > :not([role=group]), .pm-menu__pop > [role=group] > *").map((e) => e.textContent);
    expect(menu).toEqual([
      "Open folder…",
      "Open file…",
      "",
      "Close folder",
      "",
      "Export as HTML…",
      "Export as PDF…",
      "Print / PDF… (Ctrl+P)",
      "",
      "Recent folders",
      ...entries("/f", 5).map((e) => e.name),
      "",
      "Recent documents",
      ...entries("/d", 5).map((e) => e.name),
    ]);
    expect(app.byText(".pm-menu__item", "Close folder")?.hasAttribute("disabled")).toBe(false);
    expect(app.byText(".pm-menu__item", "Export as HTML…")?.hasAttribute("disabled")).toBe(true);
    expect(app.$(".pm-menu__recent")?.title).toBe("/f/item0");
    expect(app.$$(".pm-menu__pop > [role=group]").map((g) => g.getAttribute("aria-label"))).toEqual([
      "Recent folders",
      "Recent documents",
    ]);
  });

  it("takes the keys of a menu: opening on the first item, arrows that wrap and skip disabled items, Home, End, Escape", async () => {
    const fixture = new FixtureHost();
    fixture.recentsRecord = { folders: entries("/f", 1), docs: [] };
    const app = (mounted = await mountApp(fixture));
    const toggle = app.byText(".pm-btn", "File ▾")!;
    const focused = () => document.activeElement?.textContent;
    toggle.focus();
    await app.click(toggle); // Enter and Space reach a button as its click
    expect(focused()).toBe("Open folder…");
    await press("ArrowDown");
    expect(focused()).toBe("Open file…");
    await press("ArrowDown");
    // Export and Print are disabled without a document: skipped.
    expect(focused()).toBe("Close folder");
    await press("ArrowDown");
    expect(focused()).toBe("item0");
    await press("ArrowDown");
    expect(focused()).toBe("Open folder…");
    await press("ArrowUp");
    expect(focused()).toBe("item0");
    await press("Home");
    expect(focused()).toBe("Open folder…");
    await press("End");
    expect(focused()).toBe("item0");
    await press("Escape");
    expect(app.$(".pm-menu__pop")).toBeNull();
    expect(document.activeElement).toBe(toggle);
    await press("ArrowUp");
    expect(focused()).toBe("item0");
    await press("Tab");
    expect(app.$(".pm-menu__pop")).toBeNull();
    toggle.focus();
    await app.click(toggle);
    await app.click(document.activeElement);
    expect(app.$(".pm-menu__pop")).toBeNull();
    expect(document.activeElement).toBe(toggle);
  });

  it("opens the File menu on F10 and the shortcut list on F1 and Ctrl+?, and keeps those keys from the window behind a dialog", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    await press("F10");
    expect(document.activeElement?.textContent).toBe("Open folder…");
    await press("Escape");
    await press("?", { ctrlKey: true, shiftKey: true });
    const dialog = app.$('[role="dialog"]');
    expect(dialog?.getAttribute("aria-label")).toBe("Keyboard shortcuts");
    const listed = app.$$(".pm-keys__keys").map((k) => k.textContent);
    for (const k of ["F10", "Ctrl+P", "Ctrl+F", "Ctrl+Shift+F", "Alt+Left or mouse back button", "Ctrl+0"]) expect(listed).toContain(k);
    await press("F10");
    expect(app.$(".pm-menu__pop")).toBeNull();
    await press("Escape");
    expect(app.$('[role="dialog"]')).toBeNull();
    await press("F1");
    expect(app.$('[role="dialog"]')?.getAttribute("aria-label")).toBe("Keyboard shortcuts");
  });

  it("closes the menu on Escape and on a press outside, not on a press inside", async () => {
    const app = (mounted = await mountApp(new FixtureHost()));
    const toggle = app.byText(".pm-btn", "File ▾")!;
    await app.click(toggle);
    await act(async () => app.$(".pm-menu__pop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(app.$(".pm-menu__pop")).not.toBeNull();
    await act(async () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(app.$(".pm-menu__pop")).toBeNull();
    await app.click(toggle);
    await act(async () => app.$(".pm-nav")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(app.$(".pm-menu__pop")).toBeNull();
  });
});

describe("open flows", () => {
  it("roots a window without a folder and opens the first file depth-first", async () => {
    const fixture = new FixtureHost({ root: null, files: {} });
    fixture.folders["/other"] = OTHER;
    fixture.pickFolderAnswer = "/other";
    const app = (mounted = await mountApp(fixture));
    expect(app.$(".pm-nav__empty")?.textContent).toBe("No folder open.");
    expect(app.$(".pm-nav__root-path")?.textContent).toBe("no folder");
    fixture.calls.length = 0;

    await app.click(app.byText(".pm-btn", "Open folder…"));
    await settle();
    expect(fixture.commands().slice(0, 4)).toEqual(["open_folder", "recent_add", "get_init", "fs_tree"]);
    expect(fixture.calls[1].args).toEqual({ kind: "folder", path: "/other" });
    expect(app.$(".pm-statusbar__name")?.textContent).toBe("first.md");
    expect(document.title).toBe("first.md — parchlet-markdown");
    expect(fixture.recentsRecord.docs[0].path).toBe("/other/a/deep/first.md");
    expect(app.$(".pm-start")).toBeNull();
  });

  it("keeps the start page when the new folder has no file, with its tree in the pane", async () => {
    const fixture = new FixtureHost({ root: null, files: {} });
    fixture.folders["/empty"] = { "notes.txt": "data only" };
    fixture.pickFolderAnswer = "/empty";
    const app = (mounted = await mountApp(fixture));
    await app.click(app.byText(".pm-btn", "Open folder…"));
    expect(app.$(".pm-start")).not.toBeNull();
    expect(app.$(".pm-nav__root-path")?.textContent).toBe("/empty");
    expect(app.$(".pm-nav__empty")?.textContent).toBe("No markdown files here.");
  });

  it("leaves the window as it was when another process takes the path, refreshing the recent lists", async () => {
    const fixture = new FixtureHost();
    fixture.folders["/other"] = OTHER;
    fixture.pickFileAnswer = "/other/top.md";
    const app = (mounted = await mountApp(fixture));
    const before = app.$(".pm-nav__scroll")!.innerHTML;
    fixture.calls.length = 0;
    await app.click(app.byText(".pm-btn", "Open file…"));
    expect(fixture.commands()).toEqual(["open_path", "recent_add", "recent_list"]);
    expect(app.$(".pm-nav__scroll")!.innerHTML).toBe(before);
    expect(app.$$(".pm-start__item").map((b) => b.title)).toEqual(["/other/top.md"]);
  });

  it("stops quietly at a failed step and never crashes on a failing command", async () => {
    const fixture = new FixtureHost({ root: null, files: {} });
    fixture.folders["/other"] = OTHER;
    fixture.pickFolderAnswer = "/other";
    fixture.failures.get_init = "io: Input/output error (os error 5)";
    fixture.failures.recent_list = "Permission denied (os error 13)";
    const app = (mounted = await mountApp(fixture));
    fixture.calls.length = 0;
    await app.click(app.byText(".pm-btn", "Open folder…"));
    expect(fixture.commands()).toEqual(["open_folder", "recent_add", "get_init"]);
    expect(app.$(".pm-start")).not.toBeNull();
  });

  it("names a recent folder that is gone, sets no root and offers to forget it", async () => {
    const fixture = new FixtureHost({ root: null, files: {} });
    fixture.folders["/other"] = OTHER;
    fixture.recentsRecord.folders = entries("/gone", 1).concat({ path: "/other", name: "other" });
    const app = (mounted = await mountApp(fixture));
    fixture.calls.length = 0;
    await app.click(app.$$(".pm-start__item").find((b) => b.title === "/gone/item0"));
    expect(fixture.commands()).toEqual(["open_folder"]);
    expect(app.$(".pm-start__note")?.firstChild?.textContent).toBe("Folder not found: /gone/item0");
    expect(fixture.root).toBeNull();
    expect(app.$(".pm-nav__empty")?.textContent).toBe("No folder open.");

    await app.click(app.byText(".pm-note__action", "Remove from recents"));
    expect(fixture.commands()).toEqual(["open_folder", "recent_remove", "recent_list"]);
    expect(app.$$(".pm-start__item").map((b) => b.title)).toEqual(["/other"]);
    expect(app.$(".pm-start__note")).toBeNull();
  });

  it("opens the host's initial document at start-up, even when the recent list is not there yet", async () => {
    const fixture = new FixtureHost({ initialDoc: "notes/ideas.md" });
    fixture.failures.recent_list = "Permission denied (os error 13)";
    const app = (mounted = await mountApp(fixture));
    expect(app.$(".pm-tree__file.is-active")).toBeNull(); // folder collapsed: the tree never expands itself
    expect(app.$(".pm-statusbar__name")?.getAttribute("title")).toBe("notes/ideas.md");
  });

  it("closes the folder in the interface only", async () => {
    const fixture = new FixtureHost({ initialDoc: "index.md" });
    const app = (mounted = await mountApp(fixture));
    fixture.calls.length = 0;
    await app.click(app.byText(".pm-btn", "File ▾"));
    await app.click(app.byText(".pm-menu__item", "Close folder"));
    expect(fixture.calls).toEqual([]);
    expect(app.$(".pm-nav__empty")?.textContent).toBe("No folder open.");
    expect(app.$(".pm-start")).not.toBeNull();
    expect(app.$(".pm-statusbar")).toBeNull();
    expect(document.title).toBe("parchlet-markdown");
  });
});

describe("host events", () => {
  it("re-fetches the tree once, 350 ms after the last tree-changed event", async () => {
    vi.useFakeTimers();
    const { host, fireTreeChanged: fire, fireWatchLimit: limit } = fakeHost();
    const fixture = new FixtureHost();
    const app = (mounted = await mountApp(fixture, { host }));
    expect(host.watchRoot).toHaveBeenCalledTimes(1);
    const trees = () => fixture.commands().filter((c) => c === "fs_tree").length;
    const start = trees();
    fire();
    await act(async () => vi.advanceTimersByTime(300));
    fire();
    await act(async () => vi.advanceTimersByTime(349));
    expect(trees()).toBe(start);
    await act(async () => vi.advanceTimersByTime(1));
    expect(trees()).toBe(start + 1);
    expect(host.setTitle).toHaveBeenCalledWith("parchlet-markdown");

    // The host's word that folders go unwatched is a note like any other.
    limit("Too many folders to watch: changes below .cache/x are not noticed");
    await settle();
    expect(app.$(".pm-start__note")?.textContent).toBe("Too many folders to watch: changes below .cache/x are not noticed");
  });

  it("shows a note for six seconds", async () => {
    vi.useFakeTimers();
    const fixture = new FixtureHost({ initialDoc: "index.md" });
    const app = (mounted = await mountApp(fixture));
    // A link to a non-markdown file inside the folder raises a note.
    const onLink = app.$("article.pm-doc");
    expect(onLink).not.toBeNull();
    fixture.files = { ...fixture.files, "index.md": "[cfg](data/config.json)" };
    await app.click(app.$('[aria-label="Reload document"]'));
    await app.click(app.$(".pm-doc a"));
    const note = () => app.$(".pm-statusbar__note")?.textContent ?? null;
    expect(note()).toBe('Can\'t open "data/config.json" in the reader (not a markdown file).');
    await act(async () => vi.advanceTimersByTime(5999));
    expect(note()).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(note()).toBeNull();
  });
});

describe("status bar", () => {
  it("leaves out what a failed stat or read would have shown", async () => {
    const fixture = new FixtureHost({ initialDoc: "index.md", files: { "index.md": { text: "", modifiedMs: null } } });
    const app = (mounted = await mountApp(fixture));
    const left = () => app.$(".pm-statusbar__left")!.textContent;
    expect(left()).toBe("index.md·0 B·0 words·1 min read");
    fixture.failures.fs_stat = "io: gone";
    await app.click(app.$('[aria-label="Reload document"]'));
    expect(left()).toBe("index.md·0 words·1 min read");
    fixture.failures.fs_read_part = "not_found";
    delete fixture.failures.fs_stat;
    await app.click(app.$('[aria-label="Reload document"]'));
    expect(left()).toBe("index.md·0 B");
    expect(app.$(".pm-statusbar__right")!.textContent).toBe("v1.3.3·AI · later");
  });
});
