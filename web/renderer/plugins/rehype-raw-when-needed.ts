import type { Root, RootContent } from "hast";
import type { VFile } from "vfile";
import { visit } from "unist-util-visit";
import { htmlAndMath } from "./optionalParts";

type AnyNode = { type: string; value?: string; children?: AnyNode[] };

const VOID = new Set([
  "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr",
]);
// Comments (also one left open to the end), then start and end tags.
const TAG = /<!--[\s\S]*?(?:-->|$)|<(\/?)([A-Za-z][A-Za-z0-9-]*)(?:"[^"]*"|'[^']*'|[^'">])*?(\/?)>/g;

/** How a stretch of raw HTML moves the count of open elements, from 0: its lowest point and its end. */
export function tagSteps(value: string): { low: number; end: number } {
  let depth = 0;
  let low = 0;
  for (const m of value.matchAll(TAG)) {
    if (!m[2]) continue;
    if (m[1]) depth--;
    else if (!m[3] && !VOID.has(m[2].toLowerCase())) depth++;
    low = Math.min(low, depth);
  }
  return { low, end: depth };
}

/**
 * Elements left open by the raw HTML in `node`, starting from `depth`; null
 * when a close has no open to match, which a tag count cannot follow.
 */
function openAfter(node: AnyNode, depth: number | null): number | null {
  if (depth === null) return null;
  if (node.type === "raw") {
    const { low, end } = tagSteps(node.value ?? "");
    return depth + low < 0 ? null : depth + end;
  }
  for (const child of node.children ?? []) {
    depth = openAfter(child, depth);
    if (depth === null) return null;
  }
  return depth;
}

function hasRaw(node: AnyNode): boolean {
  return node.type === "raw" || (node.children?.some(hasRaw) ?? false);
}

// The one trace the HTML round trip leaves on a tree without raw HTML: a data
// attribute set to true comes back present and empty.
function asIfRoundTripped(nodes: RootContent[]) {
  visit({ type: "root", children: nodes } as Root, "element", (el) => {
    for (const key of Object.keys(el.properties)) {
      if (key.startsWith("data") && el.properties[key] === true) el.properties[key] = "";
    }
  });
}

/**
 * Raw HTML inside markdown becomes real elements, as with rehype-raw, whose
 * HTML parser re-reads the whole tree: a quarter of the pipeline on a large
 * document. Here only the stretches of top-level blocks that hold raw HTML
 * are re-read, each cut where every element its raw HTML opened is closed
 * again (the parser is then where it would be at the start). Where the tags
 * cannot be followed by counting, the whole tree is re-read as before.
 */
export function rehypeRawWhenNeeded() {
  return (tree: Root, file: VFile): Root | undefined => {
    if (!hasRaw(tree as AnyNode)) {
      asIfRoundTripped(tree.children);
      return undefined;
    }
    const out: RootContent[] = [];
    let stretch: RootContent[] = [];
    let stretchRaw = false;
    let depth: number | null = 0;
    const flush = () => {
      if (stretch.length === 0) return;
      if (stretchRaw) {
        // Without the file: given it, every call would index the whole text
        // again to place its nodes, which grows with the square of the
        // document. Nothing downstream reads those places.
        out.push(...(htmlAndMath().raw({ type: "root", children: stretch }) as Root).children);
      } else {
        asIfRoundTripped(stretch);
        out.push(...stretch);
      }
      stretch = [];
      stretchRaw = false;
    };
    for (const node of tree.children) {
      const nodeRaw = hasRaw(node as AnyNode);
      // Blocks without raw HTML are kept apart from those with it, so they
      // skip the parser; stretches stay short enough to be cheap to re-read.
      if (depth === 0 && (nodeRaw !== stretchRaw || stretch.length >= 64)) flush();
      depth = openAfter(node as AnyNode, depth);
      if (depth === null) return htmlAndMath().raw(tree, { file }) as Root;
      stretch.push(node);
      stretchRaw ||= nodeRaw;
    }
    flush();
    tree.children = out;
    return undefined;
  };
}
