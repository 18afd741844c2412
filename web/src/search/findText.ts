// Finding a query in the rendered document: the text a reader sees, node by
// node, compared in lower case. Pure DOM work, no marking and no scrolling.
import { PAPER_COPY, farTextOf } from "../../renderer";
import { runAtOnce, runInSlices } from "./slices";
import { NO_OPTIONS, findLiteral, type SearchOptions } from "./searchOptions";

/** One occurrence: a piece of one text node, and for text drawn inside an
 * SVG picture (a diagram or a chart) the `text` element that draws it. */
export interface Match {
  node: Text;
  start: number;
  end: number;
  svgText: SVGTextElement | null;
}

interface Entry {
  node: Text;
  /** The text searched: the node's, or the far unit's that the node stands for. */
  data: string;
  lower: string;
  /** Offsets in `node` for each offset in `lower`, only where lower-casing
   * changed the length (a dotted capital I becomes two units). */
  map: number[] | null;
  svgText: SVGTextElement | null;
}

const SVG_NS = "http://www.w3.org/2000/svg";
// Never shown as text: style sheets and scripts; KaTeX's MathML copy of each
// formula, kept for screen readers, repeats the formula's TeX source; SVG
// titles and descriptions are never drawn; a drawing's hidden copy for paper
// repeats the drawing's text.
const UNSEEN_TAGS = new Set(["style", "script", "title", "desc"]);
const UNSEEN_CLASSES = ["katex-mathml", PAPER_COPY];
// Nodes visited, or entries searched, between two looks at the clock.
const NODES_PER_STEP = 256;
const ENTRIES_PER_STEP = 1024;

function lowerWithMap(text: string): { lower: string; map: number[] | null } {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return { lower, map: null };
  const map: number[] = [];
  let out = "";
  let i = 0;
  for (const ch of text) {
    const l = ch.toLowerCase();
    for (let k = 0; k < l.length; k++) map.push(i);
    out += l;
    i += ch.length;
  }
  map.push(i);
  return { lower: out, map };
}

function enclosingSvgText(parent: Element): SVGTextElement | null {
  if (parent.namespaceURI !== SVG_NS) return null;
  const text = parent.closest("text");
  return text && text.namespaceURI === SVG_NS ? (text as SVGTextElement) : null;
}

function unseen(el: Element): boolean {
  return UNSEEN_TAGS.has(el.localName) || UNSEEN_CLASSES.some((c) => el.classList.contains(c));
}

/**
 * The searchable text below a root, in document order: built once per page
 * content, so that each keystroke only compares strings.
 */
export class TextIndex {
  private readonly entries: Entry[] = [];

  private constructor() {}

  /** The index of `root`, built at once. */
  static of(root: Node): TextIndex {
    const index = new TextIndex();
    runAtOnce(index.collect(root));
    return index;
  }

  /** The index of `root`, built a slice at a time; null once aborted. */
  static async build(root: Node, signal: AbortSignal): Promise<TextIndex | null> {
    const index = new TextIndex();
    return (await runInSlices(index.collect(root), signal)) ? index : null;
  }

  get size(): number {
    return this.entries.length;
  }

  // Depth first, in document order; whole hidden subtrees are passed over.
  private *collect(root: Node): Generator<void> {
    let node: Node | null = root.firstChild;
    let visited = 0;
    while (node) {
      if (++visited % NODES_PER_STEP === 0) yield;
      if (node.nodeType === Node.ELEMENT_NODE) {
        // A far unit of a huge document: its text is kept beside the page.
        const far = farTextOf(node as Element);
        if (far !== undefined && node.firstChild instanceof Text) this.addFar(node.firstChild, far);
        else if (node.firstChild && !unseen(node as Element)) {
          node = node.firstChild;
          continue;
        }
      } else if (node.nodeType === Node.TEXT_NODE) {
        this.add(node as Text);
      }
      while (node && node !== root && !node.nextSibling) node = node.parentNode;
      node = node && node !== root ? node.nextSibling : null;
    }
  }

  private add(node: Text) {
    const parent = node.parentElement;
    const data = node.data;
    if (!parent || !/\S/.test(data)) return;
    const { lower, map } = lowerWithMap(data);
    this.entries.push({ node, data, lower, map, svgText: enclosingSvgText(parent) });
  }

  // A far unit's text is one string, its nodes' texts kept apart by
  // characters no query holds, so that no match spans two of them; the
  // matches stand at `node`, with offsets into the string.
  private addFar(node: Text, data: string) {
    const { lower, map } = lowerWithMap(data);
    this.entries.push({ node, data, lower, map, svgText: null });
  }

  /** Non-overlapping occurrences, left to right, never across two nodes.
   * Regular expressions are not matched here (see `texts`). */
  find(query: string, options: SearchOptions = NO_OPTIONS): Match[] {
    const out: Match[] = [];
    runAtOnce(this.findInto(query, options, out));
    return out;
  }

  /** The same, a slice at a time; null once aborted. */
  async findSliced(query: string, signal: AbortSignal, options: SearchOptions = NO_OPTIONS): Promise<Match[] | null> {
    const out: Match[] = [];
    return (await runInSlices(this.findInto(query, options, out), signal)) ? out : null;
  }

  private *findInto(query: string, options: SearchOptions, out: Match[]): Generator<void> {
    const needle = options.matchCase ? query : query.toLowerCase();
    if (!needle) return;
    for (let i = 0; i < this.entries.length; i++) {
      if (i % ENTRIES_PER_STEP === ENTRIES_PER_STEP - 1) yield;
      const e = this.entries[i];
      if (options.matchCase) {
        for (const [start, end] of findLiteral(e.data, needle, options.wholeWord))
          out.push({ node: e.node, start, end, svgText: e.svgText });
        continue;
      }
      for (const [at, end] of findLiteral(e.lower, needle, options.wholeWord)) {
        out.push({
          node: e.node,
          start: e.map ? e.map[at] : at,
          end: e.map ? e.map[end] : end,
          svgText: e.svgText,
        });
      }
    }
  }

  /** The text of every node searched, in order: what a regular expression
   * is matched against, away from the page. */
  texts(): string[] {
    return this.entries.map((e) => e.data);
  }

  /** Matches from [start, end) pairs per node, in the order of `texts`. */
  matchesOf(spans: readonly number[][]): Match[] {
    const out: Match[] = [];
    spans.forEach((pairs, i) => {
      const e = this.entries[i];
      if (!e) return;
      for (let k = 0; k + 1 < pairs.length; k += 2)
        out.push({ node: e.node, start: pairs[k], end: pairs[k + 1], svgText: e.svgText });
    });
    return out;
  }
}

/** The match to show first: a seed's ordinal, lowered to the last match. */
export function chooseCurrent(count: number, seed: { query: string; ordinal: number } | null, query: string): number {
  if (count === 0) return 0;
  if (seed && seed.query === query) return Math.min(Math.max(0, seed.ordinal), count - 1);
  return 0;
}

/** Stepping wraps around at both ends. */
export function stepIndex(index: number, step: number, count: number): number {
  if (count <= 0) return 0;
  return (((index + step) % count) + count) % count;
}

/** The counter: nothing for an empty query, "0/0" for no match, else "i/n". */
export function counterText(query: string, count: number, index: number): string {
  if (!query) return "";
  if (count === 0) return "0/0";
  return `${index + 1}/${count}`;
}
