import { describe, expect, it } from "vitest";
import type { TreeNode } from "../host/protocol";
import { flatFiles, nameCollator, treeLevel } from "./order";

const file = (rel: string, modifiedMs?: number | null): TreeNode => ({
  name: rel.split("/").pop()!,
  rel,
  isDir: false,
  ...(modifiedMs === undefined ? {} : { modifiedMs }),
});
const dir = (rel: string): TreeNode => ({ name: rel.split("/").pop()!, rel, isDir: true, children: [] });
const names = (nodes: TreeNode[]) => nodes.map((n) => n.name);

describe("navigation order", () => {
  const level = [file("b.md", 5), dir("Zeta"), file("Résumé.md", 9), file("A.md"), dir("alpha"), file("resume.md", 1), file("a.md", null)];

  it.each([
    ["folder", ["alpha", "Zeta", "A.md", "a.md", "b.md", "Résumé.md", "resume.md"]],
    ["name", ["alpha", "Zeta", "A.md", "a.md", "b.md", "Résumé.md", "resume.md"]],
    ["modified", ["alpha", "Zeta", "Résumé.md", "b.md", "resume.md", "A.md", "a.md"]],
  ] as const)("tree level under %s: folders first, ties keep tree order, undated last", (sort, expected) => {
    expect(names(treeLevel(level, sort))).toEqual(expected);
  });

  it("keeps the delivered order of names equal but for case or accents", () => {
    const tied = [file("É.md"), file("e.md"), file("E.md")];
    expect(names(treeLevel(tied, "name"))).toEqual(["É.md", "e.md", "E.md"]);
  });

  it.each([
    ["folder", ["a-b.md", "A.md", "b.md", "c.md"]],
    ["name", ["a-b.md", "A.md", "b.md", "c.md"]],
    ["modified", ["c.md", "A.md", "a-b.md", "b.md"]],
  ] as const)("flat list under %s holds only the root's own files", (sort, expected) => {
    const root: TreeNode = {
      name: "n",
      rel: "",
      isDir: true,
      children: [{ ...dir("sub"), children: [file("sub/x.md", 99)] }, file("b.md"), file("A.md", 20), file("c.md", 30), file("a-b.md", 10)],
    };
    expect(names(flatFiles(root, sort))).toEqual(expected);
  });

  // Under LANG=C.UTF-8 the engine's own locale is the POSIX variant.
  it.each([[undefined], ["en-US-u-va-posix"], ["en-US-POSIX"], ["de"]])("orders names blind to case and accents for locale %s", (locale) => {
    const names = ["émile", "Alpha", "Émile", "beta", "alpha", "Emile", "Beta"];
    expect(names.sort(nameCollator(locale).compare)).toEqual(["Alpha", "alpha", "beta", "Beta", "émile", "Émile", "Emile"]);
  });
});
