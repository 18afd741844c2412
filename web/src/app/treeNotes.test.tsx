import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { FixtureHost } from "../files/fixture";
import { fakeHost } from "../testing/fakeHost";
import { mountApp } from "../testing/mountApp";
import { TREE_DEBOUNCE_MS } from "./useTreeWatch";
import { unreadableNote } from "./treeNotes";

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  vi.useRealTimers();
});

const note = (app: NonNullable<typeof mounted>) =>
  app.$(".pm-statusbar__note, .pm-start__note")?.textContent ?? null;

describe("the tree's word on unreadable folders", () => {
  it.each([
    [[], null],
    [["lost+found"], 'Could not read the folder "lost+found".'],
    [[""], 'Could not read the folder "notes".'],
    [["a", "b/c"], 'Could not read 2 folders: "a" and "b/c".'],
    [["a", "b", "c"], 'Could not read 3 folders: "a", "b" and "c".'],
    [["a", "b", "c", "d", "e"], 'Could not read 5 folders: "a", "b", "c" and 2 more.'],
  ])("%j reads %j", (rels, text) => {
    expect(unreadableNote(rels, "notes")).toBe(text);
  });

  it("lists the rest and says once which folder could not be read", async () => {
    vi.useFakeTimers();
    const { host, fireTreeChanged } = fakeHost();
    const fixture = new FixtureHost();
    fixture.rootSays = { unreadable: ["lost+found"] };
    const app = (mounted = await mountApp(fixture, { host }));
    expect(app.$$(".pm-tree [role=treeitem]").length).toBeGreaterThan(0);
    expect(note(app)).toBe('Could not read the folder "lost+found".');
    await act(async () => vi.advanceTimersByTime(6000));
    expect(note(app)).toBeNull();
    // The same answer again says nothing; a folder not told of yet is told.
    const again = async () => {
      fireTreeChanged();
      await act(async () => vi.advanceTimersByTime(TREE_DEBOUNCE_MS));
      await act(async () => await Promise.resolve());
    };
    await again();
    expect(note(app)).toBeNull();
    fixture.rootSays = { unreadable: ["lost+found", "private"] };
    await again();
    expect(note(app)).toBe('Could not read the folder "private".');
  });
});

describe("a root that is gone", () => {
  it("says so until the offer to close the folder is taken", async () => {
    vi.useFakeTimers();
    const { host, fireTreeChanged } = fakeHost();
    const fixture = new FixtureHost({ initialDoc: "index.md" });
    const app = (mounted = await mountApp(fixture, { host }));
    expect(note(app)).toBeNull();
    fixture.rootSays = { gone: true };
    fireTreeChanged();
    await act(async () => vi.advanceTimersByTime(TREE_DEBOUNCE_MS));
    await act(async () => await Promise.resolve());
    expect(note(app)).toBe("The folder was moved or deleted.Close folder");
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(note(app)).toBe("The folder was moved or deleted.Close folder");
    await app.click(app.byText(".pm-note__action", "Close folder"));
    expect(app.$(".pm-nav__empty")?.textContent).toBe("No folder open.");
    expect(app.$(".pm-start")).not.toBeNull();
    expect(note(app)).toBeNull();
  });
});

describe("recent items that cannot be saved", () => {
  it("are told once, and what was opened opens all the same", async () => {
    vi.useFakeTimers();
    const fixture = new FixtureHost({ root: null });
    fixture.folders["/n/notes"] = { "a.md": "# A", "b.md": "# B" };
    fixture.failures.recent_add = "Permission denied (os error 13)";
    fixture.pickFolderAnswer = "/n/notes";
    const app = (mounted = await mountApp(fixture));
    await app.click(app.byText(".pm-btn", "Open folder…"));
    expect(app.$(".pm-nav__root-path")?.textContent).toContain("/n/notes");
    expect(app.$("article.pm-doc h1")?.textContent).toBe("A");
    expect(note(app)).toBe("Recent items cannot be saved: Permission denied (os error 13)");
    await act(async () => vi.advanceTimersByTime(6000));
    expect(note(app)).toBeNull();
    const raised = fixture.commands().filter((c) => c === "recent_add").length;
    await app.click(app.$$(".pm-tree__file").find((e) => e.querySelector(".pm-tree__name")?.textContent === "b.md"));
    expect(app.$("article.pm-doc h1")?.textContent).toBe("B");
    expect(fixture.commands().filter((c) => c === "recent_add").length).toBe(raised + 1);
    expect(note(app)).toBeNull();
  });
});
