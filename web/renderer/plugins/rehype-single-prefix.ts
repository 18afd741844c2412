import type { Root, Element } from "hast";
import { visit } from "unist-util-visit";

const PREFIX = "user-content-";
const CLOBBERED = ["id", "name", "ariaDescribedBy", "ariaLabelledBy"] as const;

function strip(value: unknown): unknown {
  if (typeof value === "string") return value.startsWith(PREFIX) ? value.slice(PREFIX.length) : value;
  if (Array.isArray(value)) return value.map(strip);
  return value;
}

/**
 * The markdown-to-HTML step already prefixes footnote ids, and the sanitiser
 * prefixes every id again, which would leave footnote links pointing at ids
 * that no longer exist. Dropping the first prefix just before sanitising keeps
 * exactly one, on footnotes and raw HTML alike.
 */
export function rehypeSinglePrefix() {
  return (tree: Root) => {
    visit(tree, "element", (node: Element) => {
      for (const key of CLOBBERED) {
        if (key in node.properties) node.properties[key] = strip(node.properties[key]) as never;
      }
    });
  };
}
