// Finding a query in the rendered document: the text a reader sees, node by
// node, compared in lower case. Pure DOM work, no marking and no scrolling.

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
  lower: string;
  /** Offsets in `node` for each offset in `lower`, only where lower-casing
   * changed the length (a dotted capital I becomes two units). */
  map: number[] | null;
  svgText: SVGTextElement | null;
}

const SVG_NS = "http://www.w3.org/2000/svg";
// Never shown as text: style sheets and scripts; KaTeX's MathML copy of each
// formula, kept for screen readers, repeats the formula's TeX source; SVG
// titles and descriptions are never drawn.
const UNSEEN = "style, script, .katex-mathml, title, desc";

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

/**
 * The searchable text below `root`, in document order. Built once per page
 * content, so that each keystroke only compares strings.
 */
export class TextIndex {
  private readonly entries: Entry[] = [];

  constructor(root: Node) {
    const doc = root.ownerDocument ?? (root as Document);
    const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    // Whole hidden subtrees are passed over once, not node by node.
    let skipUntil: Node | null = null;
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const node = n as Text;
      const parent = node.parentElement;
      if (!parent) continue;
      if (skipUntil && skipUntil.contains(node)) continue;
      const unseen = parent.closest(UNSEEN);
      if (unseen && root.contains(unseen)) {
        skipUntil = unseen;
        continue;
      }
      const data = node.data;
      if (!/\S/.test(data)) continue;
      const { lower, map } = lowerWithMap(data);
      this.entries.push({ node, lower, map, svgText: enclosingSvgText(parent) });
    }
  }

  get size(): number {
    return this.entries.length;
  }

  /** Non-overlapping occurrences, left to right, never across two nodes. */
  find(query: string): Match[] {
    const needle = query.toLowerCase();
    const out: Match[] = [];
    if (!needle) return out;
    for (const e of this.entries) {
      let at = e.lower.indexOf(needle);
      while (at >= 0) {
        const end = at + needle.length;
        out.push({
          node: e.node,
          start: e.map ? e.map[at] : at,
          end: e.map ? e.map[end] : end,
          svgText: e.svgText,
        });
        at = e.lower.indexOf(needle, end);
      }
    }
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
