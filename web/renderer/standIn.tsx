// A huge document cannot stand in the page whole: the engine pays for every
// element of it, far content too, and a 30 MB note never finished showing
// while the web process grew past 5 GB. So a unit far from the view stands
// as its text alone: one plain block per block of the unit, its text nodes
// as the full unit has them, and its headings as headings with their ids.
// That is a few elements where the unit has hundreds, and whatever walks
// the page keeps working on it: the outline lists every heading, a fragment
// link finds its id, the find bar counts and steps through the text, a
// history place finds its block by source line, the source view lines up,
// and Ctrl+A copies the text. The unit itself comes back when the reader
// nears it.
//
// Formulas, diagrams and charts have no text of their own until they are
// drawn (the markup's text is what the engine lays out, the diagram's is
// the picture's), so a stand-in leaves them out: the find bar says that
// matches inside them are counted only once they are near.
import { createElement, type ReactNode } from "react";
import type { Element, ElementContent, RootContent } from "hast";
import { MATH_MARKUP_TAG } from "./plugins/math-markup";
import { KATEX_MATHML_CLASS, nodeText, type HeadingData } from "./headingIds";
import { slugify } from "./slug";
import { VISUALLY_HIDDEN } from "./MarkdownView";

/** A stand-in block: a heading, or any other block as its text. */
interface Block {
  heading: number;
  /** Code, its lines kept. */
  pre?: boolean;
  id?: string;
  hidden: boolean;
  line?: number;
  texts: string[];
}

/** Marks a unit that stands as its text, and each of its blocks. */
export const STAND_IN_CLASS = "pm-stand-in";
export const STAND_IN_BLOCK_CLASS = "pm-stand-in__block";
/** Marks a stand-in that left out formulas, diagrams or charts. */
export const STAND_IN_UNDRAWN_ATTR = "data-undrawn";

const HEADING = /^h([1-6])$/;
// How the markdown library marks the footnotes' label (a heading for screen readers only).
const SCREEN_READER_CLASS = "sr-only";
const UNSEEN_TAGS = new Set(["style", "script", "template"]);
const PICTURE_LANGS = /(?:^|\s)language-(mermaid|chart|vega-lite|vega)(?:\s|$)/;

function classOf(el: Element): string {
  const cls = el.properties.className;
  return Array.isArray(cls) ? cls.join(" ") : typeof cls === "string" ? cls : "";
}

/** A code element whose block draws a picture (a diagram or a chart). */
function drawsPicture(el: Element): boolean {
  return el.tagName === "code" && PICTURE_LANGS.test(classOf(el));
}

interface Walk {
  blocks: Block[];
  open: Block | null;
  undrawn: boolean;
}

function lineOf(el: Element): number | undefined {
  const line = el.properties.dataSourceLine;
  return line === undefined ? undefined : Number(line);
}

function textInto(node: ElementContent | RootContent, walk: Walk, line: number | undefined): void {
  if (node.type === "text") {
    if (!walk.open) walk.blocks.push((walk.open = { heading: 0, hidden: false, line, texts: [] }));
    walk.open.texts.push(node.value);
    return;
  }
  if (node.type !== "element") return;
  const level = HEADING.exec(node.tagName);
  if (level) {
    walk.open = null;
    const data = node.data as HeadingData | undefined;
    const hidden = classOf(node).split(" ").includes(SCREEN_READER_CLASS);
    walk.blocks.push({ heading: Number(level[1]), id: data?.noId ? undefined : (data?.headingId ?? slugify(nodeText(node))), hidden, line: lineOf(node) ?? line, texts: [nodeText(node)] });
    return;
  }
  if (node.tagName === MATH_MARKUP_TAG || drawsPicture(node)) {
    walk.undrawn = true;
    return;
  }
  if (UNSEEN_TAGS.has(node.tagName) || classOf(node) === KATEX_MATHML_CLASS) return;
  if (node.tagName === "pre") {
    const block: Block = { heading: 0, pre: true, hidden: false, line: lineOf(node) ?? line, texts: [] };
    const before = walk.blocks.length;
    walk.open = block;
    walk.blocks.push(block);
    for (const child of node.children) textInto(child, walk, line);
    // A diagram's or a chart's block leaves nothing.
    if (!block.texts.length && walk.blocks.length === before + 1) walk.blocks.pop();
    walk.open = null;
    return;
  }
  const block = BLOCK_TAGS.has(node.tagName);
  // Each block of the unit is a block of the stand-in, so that copied text
  // keeps its lines; cells are kept apart by a tab, as a copied table's are.
  if (block) walk.open = null;
  if (CELL_TAGS.has(node.tagName) && walk.open?.texts.length) walk.open.texts.push("\t");
  for (const child of node.children) textInto(child, walk, lineOf(node) ?? line);
  if (block) walk.open = null;
}

const BLOCK_TAGS = new Set(["p", "li", "tr", "dt", "dd", "blockquote", "figure", "figcaption", "caption", "summary", "div", "section", "table", "ul", "ol", "hr"]);
const CELL_TAGS = new Set(["td", "th"]);

const blocksOf = new WeakMap<RootContent[], { blocks: Block[]; undrawn: boolean }>();

/** The stand-in blocks of a unit's nodes, worked out once for the nodes. */
function standInBlocks(nodes: RootContent[]): { blocks: Block[]; undrawn: boolean } {
  let held = blocksOf.get(nodes);
  if (held) return held;
  const walk: Walk = { blocks: [], open: null, undrawn: false };
  for (const node of nodes) {
    // The separators between top-level blocks are no block's text.
    if (node.type === "text" && node.value.trim() === "") continue;
    walk.open = null;
    textInto(node, walk, node.type === "element" ? lineOf(node) : undefined);
  }
  held = { blocks: walk.blocks, undrawn: walk.undrawn };
  blocksOf.set(nodes, held);
  return held;
}

/** Whether a unit's stand-in leaves out formulas, diagrams or charts. */
export function leavesOutDrawn(nodes: RootContent[]): boolean {
  return standInBlocks(nodes).undrawn;
}

/** The unit's blocks as their text (see above). */
export function StandIn({ nodes }: { nodes: RootContent[] }): ReactNode {
  const { blocks } = standInBlocks(nodes);
  return blocks.map((b, i) => {
    const props: Record<string, unknown> = { key: i, className: b.hidden ? `${STAND_IN_BLOCK_CLASS} ${VISUALLY_HIDDEN}` : STAND_IN_BLOCK_CLASS };
    if (b.id !== undefined) props.id = b.id;
    if (b.line !== undefined) props["data-source-line"] = b.line;
    return createElement(b.heading ? `h${b.heading}` : b.pre ? "pre" : "div", props, ...b.texts);
  });
}

/** Whether some unit below `root` stands as its text without the formulas, diagrams or charts it holds. */
export function hasUndrawnStandIns(root: ParentNode): boolean {
  return root.querySelector(`.${STAND_IN_CLASS}[${STAND_IN_UNDRAWN_ATTR}]`) !== null;
}
