import type { Root, Element, ElementContent } from "hast";
import { visitParents } from "unist-util-visit-parents";

/** The property that marks a picture sitting in a line of text, and the prop the image component gets. */
export const INLINE_PICTURE = "dataPmInline";
export const INLINE_PICTURE_PROP = "data-pm-inline";

const visible = (node: ElementContent) =>
  node.type === "element" ? node.tagName !== "br" : node.type === "text" && node.value.trim() !== "";

/** Whether `node` is all that `parent` shows. */
const alone = (parent: Element | Root, node: ElementContent) =>
  parent.children.every((c) => c === node || !visible(c as ElementContent));

/**
 * A picture on its own (alone in its paragraph, cell or item, also inside a
 * link that holds only it) stands as a block; one among text or beside other
 * pictures (an icon, a row of badges) stays in its line.
 */
export function rehypeInlinePictures() {
  return (tree: Root) => {
    visitParents(tree, "element", (node: Element, ancestors) => {
      if (node.tagName !== "img") return;
      let child: ElementContent = node;
      let i = ancestors.length - 1;
      while (i > 0 && (ancestors[i] as Element).tagName === "a" && alone(ancestors[i] as Element, child)) {
        child = ancestors[i] as Element;
        i--;
      }
      const parent = ancestors[i] as Element | Root;
      if (parent.type === "element" && !alone(parent, child)) node.properties[INLINE_PICTURE] = "";
    });
  };
}
