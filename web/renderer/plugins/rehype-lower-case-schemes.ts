import type { Root, Element } from "hast";
import { visit } from "unist-util-visit";

// The properties whose URLs the sanitiser checks against its scheme lists.
const URL_PROPERTIES = ["href", "src", "cite", "longDesc"] as const;
// A scheme as the sanitiser finds one: letters and the like before the first
// colon, with no "/", "?" or "#" in front of it.
const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;

/**
 * Schemes are case-insensitive, but the sanitiser compares them exactly, so
 * HTTPS://… would lose its href and HTTP://… pictures their source. Writing
 * each scheme in lower case first lets every spelling through the same lists.
 */
export function rehypeLowerCaseSchemes() {
  return (tree: Root) => {
    visit(tree, "element", (node: Element) => {
      for (const key of URL_PROPERTIES) {
        const value = node.properties[key];
        if (typeof value !== "string") continue;
        const scheme = SCHEME.exec(value)?.[1];
        if (scheme && scheme !== scheme.toLowerCase()) {
          node.properties[key] = scheme.toLowerCase() + value.slice(scheme.length);
        }
      }
    });
  };
}
