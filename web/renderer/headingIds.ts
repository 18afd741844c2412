// Heading ids that are unique over the whole document, as GitHub gives them:
// the first heading of a text keeps its slug, so links and wiki links to it
// still land, and each later equal one gets "-1", "-2", … The worker renders
// pieces that know nothing of one another, so the count is taken here, over
// the page's units in their order, and only the units holding a repeated
// heading are built again.
import type { Components } from "react-markdown";
import type { Element, ElementContent, RootContent } from "hast";
import { MATH_MARKUP_TAG, type MathMarkupData } from "./plugins/math-markup";
import { makeEntry, moveEntry, withPackedIds, type Entry } from "./pipeline/elements";
import { slugify } from "./slug";

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

/** The text of a piece of KaTeX markup, as its elements would give it. */
export function markupText(html: string): string {
  return html
    .replace(/<[^>]*>/g, "")
    .replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, ref: string) => {
      if (ref[0] !== "#") return ENTITIES[ref.toLowerCase()] ?? whole;
      const code = ref[1] === "x" || ref[1] === "X" ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      return String.fromCodePoint(code);
    });
}

// KaTeX writes each formula twice: as MathML (with its TeX source) for
// screen readers, and as the markup on screen. A heading's text is what the
// reader sees, once, as a wiki link to it spells it.
export const KATEX_MATHML_CLASS = "katex-mathml";
export const KATEX_MATHML = /<span class="katex-mathml">[\s\S]*?<\/math><\/span>/g;

/** Where a heading's id is put when it is not its plain slug. */
export interface HeadingData {
  headingId?: string;
  /** In a note shown inside another: no id at all. */
  noId?: boolean;
}

const HEADING = /^h[1-6]$/;

/** A heading's text as its rendered children give it (the heading override's own reading). */
export function nodeText(node: RootContent | ElementContent): string {
  if (node.type === "text") return node.value;
  if (node.type !== "element") return "";
  if (node.tagName === MATH_MARKUP_TAG) return markupText((node.data as unknown as MathMarkupData).inner.replace(KATEX_MATHML, ""));
  const cls = node.properties.className;
  if ((Array.isArray(cls) ? cls.join(" ") : cls) === KATEX_MATHML_CLASS) return "";
  return node.children.map(nodeText).join("");
}

function collect(nodes: (RootContent | ElementContent)[], into: Element[]): Element[] {
  for (const n of nodes) {
    if (n.type !== "element") continue;
    if (HEADING.test(n.tagName)) into.push(n);
    collect(n.children, into);
  }
  return into;
}

/** GitHub's count: a slug already given gets the next free number of its own. */
export class HeadingSlugger {
  private readonly given = new Map<string, number>();

  id(slug: string): string {
    let id = slug;
    while (this.given.has(id)) {
      const n = (this.given.get(slug) ?? 0) + 1;
      this.given.set(slug, n);
      id = `${slug}-${n}`;
    }
    this.given.set(id, 0);
    return id;
  }
}

const slugsOf = new WeakMap<RootContent[], string[]>();

/** The plain slugs of a unit's headings, in document order. */
function baseSlugs(nodes: RootContent[]): string[] {
  let slugs = slugsOf.get(nodes);
  if (!slugs) slugsOf.set(nodes, (slugs = collect(nodes, []).map((h) => slugify(nodeText(h)))));
  return slugs;
}

/** A copy of the nodes whose headings, in document order, carry these ids. */
export function withHeadingIds(nodes: RootContent[], ids: readonly string[]): RootContent[] {
  return withIds(nodes, ids, { i: 0 });
}

function withIds<T extends RootContent | ElementContent>(nodes: T[], ids: readonly string[], at: { i: number }): T[] {
  return nodes.map((n) => {
    if (n.type !== "element") return n;
    const heading = HEADING.test(n.tagName);
    const id = heading ? ids[at.i++] : undefined;
    const children = withIds(n.children, ids, at);
    return heading ? { ...n, data: { ...n.data, headingId: id } as Element["data"], children } : { ...n, children };
  });
}

const renamed = new WeakMap<Entry, { ids: string; entry: Entry }>();

/** The units with every heading id unique over all of them; a unit without a repeated heading is the one given. */
export function uniqueHeadingIds(entries: Entry[], components: Components): Entry[] {
  return entries.map(uniqueIn(new HeadingSlugger(), components));
}

/**
 * The same over the page's units as they arrive: a list that only adds
 * units to the one before is counted on from where that one ended, not
 * from the first unit again. Counting a huge document's every unit anew
 * on each commit made the load quadratic.
 */
export function headingIdsOnPage(): (entries: Entry[], components: Components) => Entry[] {
  let last: { entries: Entry[]; out: Entry[]; slugger: HeadingSlugger; components: Components } | null = null;
  return (entries, components) => {
    const extending = last !== null && last.components === components && last.entries.length <= entries.length && last.entries.every((e, i) => e === entries[i]);
    if (!extending || !last) {
      const slugger = new HeadingSlugger();
      last = { entries, out: entries.map(uniqueIn(slugger, components)), slugger, components };
      return last.out;
    }
    const out = [...last.out, ...entries.slice(last.entries.length).map(uniqueIn(last.slugger, components))];
    last = { entries, out, slugger: last.slugger, components };
    return out;
  };
}

function uniqueIn(slugger: HeadingSlugger, components: Components): (entry: Entry) => Entry {
  return (entry) => {
    // A packed unit's slugs came with it; its nodes are unpacked only to be shown.
    const base = entry.packed ? entry.packed.standIn.slugs : baseSlugs(entry.nodes);
    if (base.length === 0) return entry;
    const ids = base.map((slug) => slugger.id(slug));
    if (ids.every((id, i) => id === base[i])) return entry;
    const key = ids.join("\n");
    const held = renamed.get(entry);
    if (held?.ids === key) return held.entry;
    if (entry.packed) {
      const built = withPackedIds(entry, ids);
      renamed.set(entry, { ids: key, entry: built });
      return built;
    }
    const nodes = withIds(entry.nodes, ids, { i: 0 });
    const built = moveEntry(makeEntry(entry.key, entry.reactKey, nodes, entry.nodesLine, components), entry.reactKey, entry.line);
    renamed.set(entry, { ids: key, entry: built });
    return built;
  };
}

/** The same over units handed in order a few at a time and not kept: for a render that lets each go once it is drawn. */
export function headingIdsInTurn(components: Components): (entries: Entry[]) => Entry[] {
  const each = uniqueIn(new HeadingSlugger(), components);
  return (entries) => entries.map(each);
}

/** The same ids over one whole tree, for a pipeline that renders the text in one run. */
export function rehypeUniqueHeadingIds() {
  return (tree: { children: RootContent[] }) => {
    const slugger = new HeadingSlugger();
    for (const heading of collect(tree.children, [])) {
      const base = slugify(nodeText(heading));
      const id = slugger.id(base);
      if (id !== base) heading.data = { ...heading.data, headingId: id } as Element["data"];
    }
  };
}

/** A copy of the nodes without any id, headings marked to take none. */
function stripIds<T extends RootContent | ElementContent>(nodes: T[]): T[] {
  return nodes.map((n) => {
    if (n.type !== "element") return n;
    const { id: _id, ...properties } = n.properties;
    const data = HEADING.test(n.tagName) ? ({ ...n.data, noId: true } as Element["data"]) : n.data;
    return { ...n, properties, data, children: stripIds(n.children) };
  });
}

const bare = new WeakMap<Entry, Entry>();

/** The units without ids, for a note shown inside another page. */
export function withoutIds(entries: Entry[], components: Components): Entry[] {
  return entries.map((entry) => {
    let built = bare.get(entry);
    if (!built || built.components !== components) {
      built = moveEntry(makeEntry(entry.key, entry.reactKey, stripIds(entry.nodes), entry.nodesLine, components), entry.reactKey, entry.line);
      bare.set(entry, built);
    }
    return built;
  });
}
