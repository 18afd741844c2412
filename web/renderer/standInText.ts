// What a far unit of a huge document stands as (see standIn.tsx): its
// headings as headings with their ids and source lines, the markup put in at
// once; and its text, kept apart from the page as one string: the find bar
// searches it, and a copy of the whole document reads it. Made where the
// unit is rendered, off the page's thread.
import type { Element, ElementContent, RootContent } from "hast";
import { MATH_MARKUP_TAG } from "./plugins/math-markup";
import { KATEX_MATHML_CLASS, nodeText, type HeadingData } from "./headingIds";
import { slugify } from "./slug";

export interface StandInText {
  /**
   * The stand-in's markup around its headings' ids: the first part, the
   * first heading's id, the second part, and so on.
   */
  parts: string[];
  /**
   * The unit's text: its text nodes as the full unit has them, kept apart
   * by PIECE_END, its blocks ended by BLOCK_END, a code block opened by
   * CODE_START (none is in any text).
   */
  text: string;
  /** The headings' plain slugs, in document order (the page makes them unique). */
  slugs: string[];
  /** Whether formulas, diagrams or charts were left out. */
  undrawn: boolean;
}

/** Marks each block of a stand-in. */
export const STAND_IN_BLOCK_CLASS = "pm-stand-in__block";
/** The page's class for content for screen readers only (MarkdownView's VISUALLY_HIDDEN). */
const VISUALLY_HIDDEN = "pm-visually-hidden";

interface Block {
  heading: number;
  /** Code, its lines kept. */
  pre?: boolean;
  slug?: string;
  hidden: boolean;
  line?: number;
  texts: string[];
}

const HEADING = /^h([1-6])$/;
// How the markdown library marks the footnotes' label (a heading for screen readers only).
const SCREEN_READER_CLASS = "sr-only";
const UNSEEN_TAGS = new Set(["style", "script", "template"]);
const PICTURE_LANGS = /(?:^|\s)language-(mermaid|chart|vega-lite|vega)(?:\s|$)/;
const BLOCK_TAGS = new Set(["p", "li", "tr", "dt", "dd", "blockquote", "figure", "figcaption", "caption", "summary", "div", "section", "table", "ul", "ol", "hr"]);
const CELL_TAGS = new Set(["td", "th"]);

function classOf(el: Element): string {
  const cls = el.properties.className;
  return Array.isArray(cls) ? cls.join(" ") : typeof cls === "string" ? cls : "";
}

/** A code element whose block draws a picture (a diagram or a chart). */
function drawsPicture(el: Element): boolean {
  return el.tagName === "code" && PICTURE_LANGS.test(classOf(el));
}

function lineOf(el: Element): number | undefined {
  const line = el.properties.dataSourceLine;
  return line === undefined ? undefined : Number(line);
}

interface Walk {
  blocks: Block[];
  open: Block | null;
  undrawn: boolean;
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
    walk.blocks.push({ heading: Number(level[1]), slug: data?.noId ? undefined : slugify(nodeText(node)), hidden, line: lineOf(node) ?? line, texts: [nodeText(node)] });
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

/** Ends each text node of a stand-in's text, and each block; opens a block of code. */
export const PIECE_END = "\u0000";
export const BLOCK_END = "\u0001";
export const CODE_START = "\u0002";
// No text holds these: the markdown library reads U+0000 as U+FFFD, and
// the page's text never carries the other two (control characters a query
// cannot hold either).

const escapeText = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\u00a0/g, "&nbsp;");

/** The unit's stand-in: its headings' markup (after a blank, a text node to stand for the rest) and its text. */
export function standInText(nodes: RootContent[]): StandInText {
  const walk: Walk = { blocks: [], open: null, undrawn: false };
  for (const node of nodes) {
    // The separators between top-level blocks are no block's text.
    if (node.type === "text" && node.value.trim() === "") continue;
    walk.open = null;
    textInto(node, walk, node.type === "element" ? lineOf(node) : undefined);
  }
  const parts: string[] = [];
  const slugs: string[] = [];
  let at = " ";
  let text = "";
  for (const b of walk.blocks) {
    // As the find bar reads the page: text nodes of blanks only are not read.
    text += (b.pre ? CODE_START : "") + b.texts.filter((t) => /\S/.test(t)).join(PIECE_END) + BLOCK_END;
    if (!b.heading) continue;
    const tag = `h${b.heading}`;
    at += `<${tag} class="${b.hidden ? `${STAND_IN_BLOCK_CLASS} ${VISUALLY_HIDDEN}` : STAND_IN_BLOCK_CLASS}"`;
    if (b.line !== undefined) at += ` data-source-line="${b.line}"`;
    if (b.slug !== undefined) {
      at += ' id="';
      parts.push(at);
      slugs.push(b.slug);
      at = '"';
    }
    at += `>${b.texts.map(escapeText).join("")}</${tag}>`;
  }
  parts.push(at);
  return { parts, slugs, text, undrawn: walk.undrawn };
}

const escapeAttr = (s: string) => s.replace(/&/g, "&amp;").replace(/"/g, "&quot;");

/** The stand-in's markup with these heading ids. */
export function standInMarkup(text: StandInText, ids: readonly string[]): string {
  let out = text.parts[0];
  for (let i = 0; i < ids.length; i++) out += escapeAttr(ids[i]) + text.parts[i + 1];
  return out;
}
