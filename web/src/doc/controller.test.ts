import { describe, expect, it, vi } from "vitest";
import { FixtureHost } from "../files/fixture";
import type { HostCalls } from "../host/hostCalls";
import { SOURCE_LINE_ATTR } from "../../renderer/plugins/remark-source-lines";
import { DocController } from "./controller";

const FILES = { "guide/a.md": "# A", "guide/b.md": "# B", "guide/my notes.md": "# Spaced" };
const flush = async () => {
  for (let i = 0; i < 6; i++) await Promise.resolve();
};

function setup(options: { dropped?: (path: string) => Promise<string | null> } = {}) {
  const fixture = new FixtureHost({ files: FILES });
  const notes: string[] = [];
  const dropped: string[] = [];
  const host = {
    openDropped: (path: string) => {
      dropped.push(path);
      return options.dropped ? options.dropped(path) : Promise.resolve(null);
    },
  } as unknown as HostCalls;
  const files = fixture.fileAccess();
  const view = new DocController({
    files,
    host,
    root: () => fixture.root,
    rememberRecent: (kind, path) => files.addRecent(kind, path).catch(() => {}),
    refreshRecents: async () => {},
    raiseNote: (text) => notes.push(text),
  });
  view.open("guide/a.md");
  fixture.calls.length = 0;
  return { fixture, view, notes, dropped };
}

describe("opening and history", () => {
  it("opens the document a followed link leads to", async () => {
    const { view } = setup();
    await view.links.route("b.md#Setup", "guide/a.md");
    expect(view.doc).toBe("guide/b.md");
    expect(view.getState().history.entries.map((e) => e.path)).toEqual(["guide/a.md", "guide/b.md"]);
  });

  it("records each open among the recent documents under the root's path and walks back and forward", async () => {
    const { fixture, view } = setup();
    view.open("guide/b.md", "intro");
    await flush();
    expect(fixture.calls.find((c) => c.cmd === "recent_add")?.args).toEqual({ kind: "doc", path: "/demo/notes/guide/b.md" });
    view.open("guide/b.md");
    expect(view.getState().history.entries.map((e) => e.path)).toEqual(["guide/a.md", "guide/b.md", "guide/b.md"]);
    view.first();
    expect(view.doc).toBe("guide/a.md");
    view.last();
    expect(view.getState().history.index).toBe(2);
    view.back();
    view.open("guide/my notes.md");
    // A push drops what lay ahead.
    expect(view.getState().history.entries.map((e) => e.path)).toEqual(["guide/a.md", "guide/b.md", "guide/my notes.md"]);
    view.resetHistory();
    expect(view.getState().history).toEqual({ entries: [], index: -1 });
    expect(view.doc).toBeNull();
  });

  it("puts Back and Forward where the reader was: on the block at the top edge, else at the offset", () => {
    const { view } = setup();
    // A pane 500 px tall over a column of blocks, laid out as the heights say.
    const pane = document.createElement("div");
    const column = pane.appendChild(document.createElement("div"));
    column.className = "pm-doc";
    pane.getBoundingClientRect = () => ({ top: 0, bottom: 500 }) as DOMRect;
    const load = (blocks: [line: number, height: number][]) => {
      view.loadBegins();
      column.replaceChildren();
      let y = 0;
      for (const [line, height] of blocks) {
        const block = column.appendChild(document.createElement("p"));
        block.setAttribute(SOURCE_LINE_ATTR, String(line));
        const top = y;
        block.getBoundingClientRect = () => ({ top: top - pane.scrollTop, bottom: top + height - pane.scrollTop }) as DOMRect;
        y += height;
      }
      view.loadComplete();
    };
    const lines = (from: number, n: number, height = 100): [number, number][] => Array.from({ length: n }, (_, i) => [from + i, height]);
    view.setPane(pane);
    load(lines(1, 20));
    pane.scrollTop = 430; // 30 px into line 5's block
    view.open("guide/b.md");
    load(lines(1, 20));
    expect(pane.scrollTop).toBe(0);
    pane.scrollTop = 250;

    // A picture above came in at its height this time: line 5's block stands 200 px lower.
    view.back();
    expect(view.doc).toBe("guide/a.md");
    load([[1, 300], ...lines(2, 19)]);
    expect(pane.scrollTop).toBe(630);
    view.forward();
    load(lines(1, 20));
    expect(pane.scrollTop).toBe(250);
    // A document whose marked block is gone (edited meanwhile) goes back to the offset.
    view.back();
    load(lines(100, 20));
    expect(pane.scrollTop).toBe(630);
  });

  it("hides the changed banner when the document changes, not when it is reopened", async () => {
    const { view } = setup();
    view.showBanner("changed");
    view.open("guide/a.md");
    expect(view.getState().banner).toBe("changed");
    view.open("guide/b.md");
    expect(view.getState().banner).toBeNull();
    view.showBanner("changed");
    view.reload();
    // Answered with Reload, it is unseen at once and gives its room back once the new text is painted.
    expect(view.getState()).toMatchObject({ banner: "changed", bannerLeaving: true, reload: 1 });
    view.loadBegins();
    view.loadComplete();
    expect(view.getState()).toMatchObject({ banner: "changed", bannerLeaving: true });
    await vi.waitFor(() => expect(view.getState()).toMatchObject({ banner: null, bannerLeaving: false }));
    // A change reported meanwhile shows it again, as it is.
    view.showBanner("changed");
    view.reload();
    view.showBanner("changed");
    expect(view.getState()).toMatchObject({ banner: "changed", bannerLeaving: false });
  });
});

describe("dropped files", () => {
  it("opens the first as the host answers and hands the rest to open_path", async () => {
    const { fixture, view, dropped } = setup({ dropped: async () => "guide/b.md" });
    view.dropped(["/demo/notes/guide/b.md", "/elsewhere/c.md", "/elsewhere/d"]);
    await flush();
    expect(dropped).toEqual(["/demo/notes/guide/b.md"]);
    expect(fixture.calls.filter((c) => c.cmd === "open_path").map((c) => c.args.path)).toEqual(["/elsewhere/c.md", "/elsewhere/d"]);
    expect(view.doc).toBe("guide/b.md");
  });

  it("stays put when a new window took the drop, and notes a failure", async () => {
    const answers = [Promise.resolve(null), Promise.reject("No such file or directory (os error 2)")];
    const { view, notes } = setup({ dropped: () => answers.shift()! });
    view.dropped(["/elsewhere/a.md"]);
    view.dropped(["/gone.md"]);
    await flush();
    expect(view.doc).toBe("guide/a.md");
    expect(notes).toEqual(["Couldn't open the dropped file: No such file or directory (os error 2)"]);
  });
});

describe("search seed", () => {
  it("reaches the find bar after the next load, or at once when the document is already shown", () => {
    const { view } = setup();
    const opened: unknown[] = [];
    view.findBar = { open: (seed) => opened.push(seed), close: () => opened.push("close") };
    view.setSearchSeed({ query: "wind", ordinal: 2 });
    view.open("guide/b.md");
    expect(opened).toEqual(["close"]);
    view.loadComplete();
    expect(opened).toEqual(["close", { query: "wind", ordinal: 2 }]);
    view.setSearchSeed({ query: "rain", ordinal: 0 });
    view.open("guide/b.md");
    expect(opened.slice(2)).toEqual(["close", { query: "rain", ordinal: 0 }]);
    view.loadComplete();
    expect(opened).toHaveLength(4);
  });
});

describe("whole document on the page", () => {
  it("is awaited across a load of another document or a reload, and not otherwise", async () => {
    const { view } = setup();
    view.loadComplete();
    const order: string[] = [];
    await view.whenRendered().then(() => order.push("shown"));
    view.open("guide/a.md");
    await view.whenRendered().then(() => order.push("same document"));
    for (const ask of [() => view.open("guide/b.md"), () => view.reload()]) {
      ask();
      const waiting = view.whenRendered().then(() => order.push("loaded"));
      await flush();
      order.push("loading");
      view.loadComplete();
      await waiting;
    }
    view.open("guide/a.md");
    const dropped = view.whenRendered().then(() => order.push("root reset"));
    view.resetHistory();
    await dropped;
    expect(order).toEqual(["shown", "same document", "loading", "loaded", "loading", "loaded", "root reset"]);
  });
});

describe("arrival", () => {
  it.each(["wheel", "mousedown", "keydown"])(
    "leaves the place to the reader who scrolled (%s) before the first screen or the load's end",
    (input) => {
      const { view } = setup();
      const pane = document.createElement("div");
      pane.innerHTML = '<article class="pm-doc"></article>';
      document.body.append(pane);
      view.setPane(pane);
      view.loadBegins();
      pane.scrollTop = 300;
      pane.dispatchEvent(new Event(input));
      view.loadProgress();
      view.loadComplete();
      expect(pane.scrollTop).toBe(300);
      view.setPane(null);
      pane.remove();
    },
  );
});
