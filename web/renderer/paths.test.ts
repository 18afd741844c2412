import { describe, expect, it } from "vitest";
import { dirName, joinPath, relativePath } from "./paths";

describe("path helpers", () => {
  it.each([
    ["", "a.md", "a.md"],
    ["docs", "./img/x.png", "docs/img/x.png"],
    ["docs/sub", "../a.md", "docs/a.md"],
    ["docs", "../../../a.md", "a.md"],
    ["docs", "/abs.md", "docs/abs.md"],
    ["a", "b//./c/..", "a/b"],
  ])("joinPath(%j, %j) = %j", (dir, rel, out) => {
    expect(joinPath(dir, rel)).toBe(out);
  });

  it.each([
    ["a/b/c.md", "a/b"],
    ["c.md", ""],
  ])("dirName(%j) = %j", (p, out) => expect(dirName(p)).toBe(out));

  it.each([
    ["", "notes.md", "notes.md"],
    ["sub", "notes.md", "../notes.md"],
    ["a/b", "a/c/x.md", "../c/x.md"],
    ["a", "a/x.md", "x.md"],
    ["a", "a", "."],
  ])("relativePath(%j, %j) = %j", (from, to, out) => {
    expect(relativePath(from, to)).toBe(out);
  });
});
