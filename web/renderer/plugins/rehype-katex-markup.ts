import type { Element, ElementContent, Root, Parents } from "hast";
import type { VFile } from "vfile";
import { removePosition } from "unist-util-remove-position";
import { SKIP, visitParents } from "unist-util-visit-parents";
import { MATH_MARKUP_TAG, type MathMarkupData } from "./math-markup";
import { htmlAndMath } from "./optionalParts";


// KaTeX's result is one span with only a class; anything else (error spans
// with a title and style) goes through the general HTML-to-tree route.
const OUTER = /^<span class="(katex|katex-display)">([\s\S]*)<\/span>$/;

/**
 * Renders math like rehype-katex (same elements chosen, same options, same
 * error fallbacks), but keeps KaTeX's markup as a string for the page to
 * insert as it is: re-parsing that markup into a tree and building a React
 * element per span cost more than KaTeX itself. The inserted markup is the
 * same trust as before, since KaTeX's output was never sanitised either.
 */
export function rehypeKatexMarkup() {
  return (tree: Root, file: VFile) => {
    visitParents(tree, "element", (element: Element, parents: Parents[]) => {
      const classes = Array.isArray(element.properties.className) ? element.properties.className : [];
      const languageMath = classes.includes("language-math");
      const mathDisplay = classes.includes("math-display");
      const mathInline = classes.includes("math-inline");
      let displayMode = mathDisplay;
      if (!languageMath && !mathDisplay && !mathInline) return;

      let parent: Parents | undefined = parents[parents.length - 1];
      let scope: Element = element;
      if (element.tagName === "code" && languageMath && parent?.type === "element" && parent.tagName === "pre") {
        scope = parent;
        parent = parents[parents.length - 2];
        displayMode = true;
      }
      if (!parent) return;

      const { katex, fromHtml, toText } = htmlAndMath();
      const value = toText(scope, { whitespace: "pre" });
      let result: string | ElementContent[];
      try {
        result = katex.renderToString(value, { displayMode, throwOnError: true });
      } catch (error) {
        const cause = error as Error;
        file.message("Could not render math with KaTeX", {
          ancestors: [...parents, element],
          cause,
          place: element.position,
          ruleId: cause.name.toLowerCase(),
          source: "rehype-katex",
        });
        try {
          result = katex.renderToString(value, { displayMode, strict: "ignore", throwOnError: false });
        } catch {
          result = [
            {
              type: "element",
              tagName: "span",
              properties: { className: ["katex-error"], style: "color:#cc0000", title: String(error) },
              children: [{ type: "text", value }],
            },
          ];
        }
      }

      let replacement: ElementContent[];
      const outer = typeof result === "string" ? OUTER.exec(result) : null;
      if (outer) {
        const data: MathMarkupData = { outerClass: outer[1], inner: outer[2] };
        replacement = [{ type: "element", tagName: MATH_MARKUP_TAG, properties: {}, children: [], data: data as never }];
      } else if (typeof result === "string") {
        // The HTML parser, not the page's DOM: this runs in a worker too.
        const parsed = fromHtml(result, { fragment: true });
        removePosition(parsed, { force: true });
        replacement = parsed.children as ElementContent[];
      } else {
        replacement = result;
      }
      parent.children.splice(parent.children.indexOf(scope), 1, ...replacement);
      return SKIP;
    });
  };
}
