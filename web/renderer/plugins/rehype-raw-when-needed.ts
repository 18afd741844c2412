import type { Root } from "hast";
import type { VFile } from "vfile";
import rehypeRaw from "rehype-raw";
import { visit } from "unist-util-visit";

function hasRaw(node: { type: string; children?: unknown[] }): boolean {
  if (node.type === "raw") return true;
  return (node.children as Array<{ type: string; children?: unknown[] }> | undefined)?.some(hasRaw) ?? false;
}

/**
 * rehype-raw re-parses the whole tree through an HTML parser, which is a
 * quarter of the pipeline on a large document; a document without raw HTML
 * has nothing for it to do.
 */
export function rehypeRawWhenNeeded() {
  const transform = rehypeRaw();
  return (tree: Root, file: VFile) => {
    if (hasRaw(tree)) return transform(tree, file);
    // The one trace the HTML round trip leaves on a tree without raw HTML:
    // a data attribute set to true comes back present and empty.
    visit(tree, "element", (el) => {
      for (const key of Object.keys(el.properties)) {
        if (key.startsWith("data") && el.properties[key] === true) el.properties[key] = "";
      }
    });
    return undefined;
  };
}
