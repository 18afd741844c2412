// The tree walk every unified plugin uses, as unist-util-visit-parents
// defines it, and put in its place by the build. The package names a fresh
// function after every node it visits, for stack traces; on a long document
// that was a fifth of the renderer's time. The walk, its arguments and its
// answers are the package's own.
import { convert } from "unist-util-is";

type Node = { type: string; children?: Node[] } & Record<string, unknown>;
type Result = readonly unknown[];
type Visitor = (node: Node, parents: Node[], index: number | undefined) => unknown;
type Test = Parameters<typeof convert>[0];

const empty: Result = [];

export const CONTINUE = true;
export const EXIT = false;
export const SKIP = "skip";

function toResult(value: unknown): Result {
  if (Array.isArray(value)) return value;
  if (typeof value === "number") return [CONTINUE, value];
  return value === null || value === undefined ? empty : [value];
}

export function visitParents(tree: Node, testOrVisitors: unknown, visitorsOrReverse?: unknown, reverse?: boolean): void {
  if (!tree || typeof tree !== "object") {
    throw new Error("Unexpected value `" + tree + "` for `tree`, expected node");
  }
  let preorder = true;
  let check: Test;
  let visitors: unknown;
  if (typeof visitorsOrReverse === "function" || (visitorsOrReverse && typeof visitorsOrReverse === "object")) {
    check = testOrVisitors as Test;
    visitors = visitorsOrReverse;
    if (reverse) preorder = false;
  } else {
    visitors = testOrVisitors;
    if (visitorsOrReverse) preorder = false;
  }
  let enter: Visitor | undefined;
  let exit: Visitor | undefined;
  if (typeof visitors === "function") {
    enter = visitors as Visitor;
  } else if (visitors && typeof visitors === "object") {
    const v = visitors as { enter?: unknown; exit?: unknown };
    if (typeof v.enter === "function") enter = v.enter as Visitor;
    else if (v.enter !== null && v.enter !== undefined) {
      throw new Error("Unexpected value `" + v.enter + "` for `visitors.enter`, expected optional visitor");
    }
    if (typeof v.exit === "function") exit = v.exit as Visitor;
    else {
      throw new Error(
        "Unexpected value `" + v.exit + "` for `visitors.exit`, expected visitor (pass a visitor directly if you only want an enter visitor)",
      );
    }
  } else {
    throw new Error("Unexpected value `" + visitors + "` for `enter` or `visitors`, expected visitor or object with visitors");
  }
  const is = convert(check);
  const step = preorder ? 1 : -1;

  const visit = (node: Node, index: number | undefined, parents: Node[]): Result => {
    const matches = !check || is(node as never, index, (parents[parents.length - 1] || undefined) as never);
    let result = empty;
    if (enter && matches) {
      result = toResult(enter(node, parents, index));
      if (result[0] === EXIT) return result;
    }
    if ("children" in node && node.children && result[0] !== SKIP) {
      const children = node.children;
      let offset = (preorder ? -1 : children.length) + step;
      const grandparents = [...parents, node];
      while (offset > -1 && offset < children.length) {
        const subresult = visit(children[offset], offset, grandparents);
        if (subresult[0] === EXIT) return subresult;
        offset = typeof subresult[1] === "number" ? subresult[1] : offset + step;
      }
    }
    if (exit && matches) {
      const exitResult = toResult(exit(node, parents, index));
      if (exitResult[0] === SKIP) {
        throw new Error("Unexpected value `" + exitResult[0] + "` from `exit`, expected `CONTINUE`, `EXIT`, index, or nothing");
      }
      if (exitResult[0] === EXIT || typeof exitResult[1] === "number") return exitResult;
    }
    return result;
  };
  visit(tree, undefined, []);
}
