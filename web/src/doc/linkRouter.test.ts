import { describe, expect, it } from "vitest";
import { FixtureHost } from "../files/fixture";
import { LinkRouter, type OutsideLink } from "./linkRouter";

const FILES = { "guide/a.md": "# A", "guide/b.md": "# B", "guide/my notes.md": "# Spaced" };
const flush = async () => {
  for (let i = 0; i < 6; i++) await Promise.resolve();
};

function setup() {
  const fixture = new FixtureHost({ files: FILES });
  const notes: string[] = [];
  const opened: Array<[string, string | null]> = [];
  let outside: OutsideLink | null = null;
  const router = new LinkRouter(
    { files: fixture.fileAccess(), root: () => fixture.root, raiseNote: (text) => notes.push(text) },
    { open: (rel, anchor) => opened.push([rel, anchor]), outside: () => outside, setOutside: (link) => (outside = link) },
  );
  return { fixture, router, notes, opened, outside: () => outside };
}

describe("link router", () => {
  it.each([
    // href, document opened, resolve_link's href, note
    ["b.md#Setup", ["guide/b.md", "Setup"], "b.md", null],
    ["my%20notes.md", ["guide/my notes.md", null], "my notes.md", null],
    ["../guide/B.MARKDOWN", ["guide/B.MARKDOWN", null], "../guide/B.MARKDOWN", null],
    ["pic.PNG", null, "pic.PNG", `Can't open "pic.PNG" in the reader (not a markdown file).`],
    ["../data/x.json", null, "../data/x.json", `Can't open "../data/x.json" in the reader (not a markdown file).`],
    // Not validly encoded: resolved and named as written.
    ["100%zz.txt", null, "100%zz.txt", `Can't open "100%zz.txt" in the reader (not a markdown file).`],
  ])("%s", async (href, doc, asked, note) => {
    const { fixture, router, notes, opened, outside } = setup();
    await router.route(href, "guide/a.md");
    await flush();
    expect(fixture.calls.find((c) => c.cmd === "resolve_link")?.args).toEqual({ docRel: "guide/a.md", href: asked });
    expect(opened).toEqual(doc ? [doc] : []);
    expect(notes).toEqual(note ? [note] : []);
    expect(outside()).toBeNull();
  });

  it("hands a mail address, whole, to the host's external opening and to nothing else", async () => {
    const { fixture, router, notes, opened } = setup();
    await router.route("mailto:someone@example.org?subject=Notes#x", "guide/a.md");
    await flush();
    expect(fixture.calls).toEqual([{ cmd: "open_external", args: { url: "mailto:someone@example.org?subject=Notes#x" } }]);
    expect(notes).toEqual([]);
    expect(opened).toEqual([]);
  });

  it("does nothing for a bare fragment and notes a failed resolution", async () => {
    const { fixture, router, notes, opened } = setup();
    await router.route("#top", "guide/a.md");
    expect(fixture.commands()).toEqual([]);
    fixture.failures.resolve_link = "no_root";
    await router.route("b.md", "guide/a.md");
    expect(notes).toEqual(["Couldn't resolve that link: no_root"]);
    expect(opened).toEqual([]);
  });

  it("asks before leaving the folder and notes a failed new window, opening nothing here", async () => {
    const { fixture, router, notes, opened, outside } = setup();
    await router.route("../../x%20y.md#part", "guide/a.md");
    expect(outside()).toEqual({ href: "../../x y.md", targetAbs: "/demo/x y.md", higherAbs: "/demo" });

    fixture.failures.open_path = "io: No such file or directory (os error 2)";
    router.openOutsideTarget();
    expect(outside()).toBeNull();
    await flush();
    await router.route("../../x%20y.md", "guide/a.md");
    router.openOutsideHigher();
    await flush();
    expect(notes).toEqual([`Couldn't open "/demo/x y.md" — it may not exist.`, `Couldn't open "/demo".`]);
    expect(fixture.calls.filter((c) => c.cmd === "open_path").map((c) => c.args.path)).toEqual(["/demo/x y.md", "/demo"]);
    expect(opened).toEqual([]);
  });
});
