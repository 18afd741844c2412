import type { Root } from "hast";
import { visit } from "unist-util-visit";

// GFM's tag filter. Raw HTML that opens one of these elements would swallow
// the rest of the document as its text (xmp, plaintext, textarea, title) or
// hide it (style, script, …): their "<" is written as "&lt;", so the tag
// shows as the text its author typed and the document goes on after it.
const FILTERED = /<(?=\/?(?:title|textarea|style|xmp|iframe|noembed|noframes|script|plaintext)(?:[\t\n\f\r />]|$))/gi;

export function filterTags(html: string): string {
  return html.replace(FILTERED, "&lt;");
}

/** Runs before raw HTML becomes elements. */
export function rehypeTagFilter() {
  return (tree: Root) => {
    visit(tree, "raw", (node) => {
      node.value = filterTags(node.value);
    });
  };
}
