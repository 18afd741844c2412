import { describe, expect, it } from "vitest";
import type { TreeNode } from "../host/protocol";
import { buildWikiIndex, lazyWikiResolver, makeWikiResolver } from "./wikiIndex";

const file = (rel: string): TreeNode => ({ name: rel.split("/").pop()!, rel, isDir: false });
const dir = (rel: string, children: TreeNode[]): TreeNode => ({ name: rel.split("/").pop()!, rel, isDir: true, children });

const tree = dir("", [
  file("notes.md"),
  file("Intro.markdown"),
  file("image.png"),
  dir("sub", [file("sub/notes.md"), file("sub/deeper.MD")]),
  dir("guide", [file("guide/intro.md")]),
  dir("z", [file("z/notes.md")]),
  file("ΟΔΟΣ.md"),
  file("v1.2 notes.md"),
  file("old.md.txt"),
]);
const eager = makeWikiResolver(buildWikiIndex(tree));
const resolve = lazyWikiResolver(tree);

describe("wiki index and resolution", () => {
  it("indexes paths and base names without extension, in tree order", () => {
    const index = buildWikiIndex(tree);
    expect(index.get("notes")).toEqual(["notes.md", "sub/notes.md", "z/notes.md"]);
    expect(index.get("sub/deeper")).toEqual(["sub/deeper.MD"]);
    expect(index.get("image")).toBeUndefined();
    expect(buildWikiIndex(null).size).toBe(0);
  });

  it.each([
    ["Notes", "", "notes.md"],
    ["Notes", "sub", "sub/notes.md"],
    ["notes", "elsewhere", "notes.md"],
    ["guide/intro", "", "guide/intro.md"],
    ["guide\\intro.md", "", "guide/intro.md"],
    ["intro", "", "Intro.markdown"],
    ["other/deeper", "", "sub/deeper.MD"],
    ["missing", "", null],
    // A final sigma lower-cases as in the link's own target.
    ["ΟΔΟΣ", "", "ΟΔΟΣ.md"],
    ["V1.2 Notes", "", "v1.2 notes.md"],
    ["old.md", "", null],
  ])("[[%s]] from %j gives %j", (target, from, out) => {
    expect(resolve(target, from)).toBe(out);
    expect(eager(target, from)).toBe(out);
  });
});
