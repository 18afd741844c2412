import { describe, expect, it } from "vitest";
import * as theirs from "../../node_modules/unist-util-visit-parents/index.js";
import * as ours from "./visitParents";

type Node = { type: string; value?: string; children?: Node[] };
const leaf = (value: string): Node => ({ type: "text", value });
const tree = (): Node => ({
  type: "root",
  children: [
    { type: "paragraph", children: [leaf("a"), { type: "emphasis", children: [leaf("b"), leaf("c")] }, leaf("d")] },
    { type: "heading", children: [leaf("e")] },
    { type: "paragraph", children: [leaf("f"), leaf("g")] },
  ],
});
const label = (n: Node) => n.value ?? n.type;

// Each case walks the same tree with both walks and records what is seen;
// the visitor's answers steer the walk (skip, stop, jump, remove).
type Walk = typeof theirs.visitParents;
const cases: Array<[string, (walk: Walk, lib: typeof theirs, seen: string[]) => void]> = [
  ["every node, with its parents and index", (walk, _, seen) => walk(tree() as never, (n: Node, ps: Node[], i?: number) => void seen.push(`${label(n)}@${i}/${ps.length}`))],
  ["a test by type", (walk, _, seen) => walk(tree() as never, "text", (n: Node) => void seen.push(label(n)))],
  ["a test function", (walk, _, seen) => walk(tree() as never, (n: Node) => n.type === "paragraph", (n: Node) => void seen.push(label(n)))],
  ["in reverse", (walk, _, seen) => walk(tree() as never, (n: Node) => void seen.push(label(n)), true)],
  ["a test in reverse", (walk, _, seen) => walk(tree() as never, "text", (n: Node) => void seen.push(label(n)), true)],
  ["skip below emphasis", (walk, lib, seen) => walk(tree() as never, (n: Node) => (seen.push(label(n)), n.type === "emphasis" ? lib.SKIP : lib.CONTINUE))],
  ["stop at e", (walk, lib, seen) => walk(tree() as never, (n: Node) => (seen.push(label(n)), n.value === "e" ? lib.EXIT : undefined))],
  ["remove a node and go on at its index", (walk, lib, seen) => {
    const t = tree();
    walk(t as never, "text", (n: Node, ps: Node[], i?: number) => {
      seen.push(label(n));
      if (n.value === "a") {
        ps[ps.length - 1].children!.splice(i!, 1);
        return [lib.SKIP, i];
      }
      return undefined;
    });
    seen.push(JSON.stringify(t));
  }],
  ["enter and exit", (walk, _, seen) => walk(tree() as never, { enter: (n: Node) => void seen.push(`>${label(n)}`), exit: (n: Node) => void seen.push(`<${label(n)}`) } as never)],
  ["exit returning an index", (walk, lib, seen) => walk(tree() as never, "paragraph", { exit: (n: Node, _p: Node[], i?: number) => (seen.push(label(n)), i === 0 ? [lib.CONTINUE, 2] : undefined) } as never)],
];

describe("the tree walk put in the package's place", () => {
  it.each(cases)("walks as the package does: %s", (_, run) => {
    const want: string[] = [];
    const got: string[] = [];
    run(theirs.visitParents, theirs, want);
    run(ours.visitParents as unknown as Walk, ours as unknown as typeof theirs, got);
    expect(got).toEqual(want);
  });

  it("answers the same constants and refuses the same bad arguments", () => {
    expect([ours.CONTINUE, ours.EXIT, ours.SKIP]).toEqual([theirs.CONTINUE, theirs.EXIT, theirs.SKIP]);
    for (const bad of [[null, () => undefined], [tree(), 5], [tree(), { enter: 5, exit: () => undefined }], [tree(), { enter: () => undefined }]] as const) {
      const message = (walk: Walk) => {
        try {
          walk(...(bad as unknown as Parameters<Walk>));
        } catch (e) {
          return (e as Error).message;
        }
        return "no error";
      };
      expect(message(ours.visitParents as unknown as Walk)).toBe(message(theirs.visitParents));
    }
  });
});
