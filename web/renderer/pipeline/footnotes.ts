// Footnotes numbered across the pieces of one render as one conversion of
// the whole tree numbers them, and the footnotes section that ends the text.
import type { Definition, FootnoteDefinition, FootnoteReference, RootContent as MdContent } from "mdast";
import type { Element, Root } from "hast";
import { unified } from "unified";
import { toHast, type Handler, type State } from "mdast-util-to-hast";
import { normalizeUri } from "micromark-util-sanitize-uri";
import { remarkWikiLinks, type WikiLinkOptions } from "../plugins/remark-wiki-links";
import { remarkCallouts } from "../plugins/remark-callouts";
import { hashText } from "./hash";

/** The references counted so far: each label's number, in the order first referred to, and how often it was. */
export class Footnotes {
  constructor(
    readonly order: string[] = [],
    readonly number = new Map<string, number>(),
    readonly counts = new Map<string, number>(),
  ) {}

  copy(): Footnotes {
    return new Footnotes([...this.order], new Map(this.number), new Map(this.counts));
  }

  advance(refs: string[]): void {
    for (const id of refs) {
      if (!this.number.has(id)) {
        this.order.push(id);
        this.number.set(id, this.order.length);
      }
      this.counts.set(id, (this.counts.get(id) ?? 0) + 1);
    }
  }

  /** What each of these references will show after those counted: its number and its repeat count. */
  digest(refs: string[]): string {
    const number = new Map<string, number>();
    const counts = new Map<string, number>();
    let size = this.order.length;
    return refs
      .map((id) => {
        let n = this.number.get(id) ?? number.get(id);
        if (n === undefined) number.set(id, (n = ++size));
        const c = (counts.get(id) ?? this.counts.get(id) ?? 0) + 1;
        counts.set(id, c);
        return `${id}#${n}.${c}`;
      })
      .join(",");
  }

  /** The markdown library's footnote reference, numbered across pieces: each one converted is counted. */
  handler(): Handler {
    return (state: State, node: FootnoteReference) => {
      const clobberPrefix = typeof state.options.clobberPrefix === "string" ? state.options.clobberPrefix : "user-content-";
      const id = String(node.identifier).toUpperCase();
      const safeId = normalizeUri(id.toLowerCase());
      this.advance([id]);
      const counter = this.number.get(id)!;
      const reuse = this.counts.get(id)!;
      const link: Element = {
        type: "element",
        tagName: "a",
        properties: {
          href: `#${clobberPrefix}fn-${safeId}`,
          id: `${clobberPrefix}fnref-${safeId}${reuse > 1 ? `-${reuse}` : ""}`,
          dataFootnoteRef: true,
          ariaDescribedBy: ["footnote-label"],
        },
        children: [{ type: "text", value: String(counter) }],
      };
      state.patch(node, link);
      const sup: Element = { type: "element", tagName: "sup", properties: {}, children: [link] };
      state.patch(node, sup);
      return state.applyData(node, sup);
    };
  }

  /**
   * The footnotes section's key once the references are those counted:
   * with the definitions' `sources`, what the `links` inside them lead to
   * and the wiki targets' digest.
   */
  key(sources: string, links: string, wikiDigest: string): string {
    return hashText(`footer|${this.order.map((id) => `${id}*${this.counts.get(id)}`).join(",")}|${sources}|${links}|${wikiDigest}`);
  }

  /** The footnotes section, before the rehype steps, as one conversion of the whole tree writes it. */
  section(defs: FootnoteDefinition[], links: Definition[], wiki: WikiLinkOptions): Element {
    // References replayed in their order and counts, then the called definitions.
    const replay: MdContent[] = [];
    for (const id of this.order) {
      for (let k = 0; k < this.counts.get(id)!; k++) replay.push({ type: "footnoteReference", identifier: id, label: id });
    }
    for (const def of defs) {
      unified().use(remarkCallouts).use(remarkWikiLinks, wiki).runSync({ type: "root", children: [def] } as never);
    }
    // The document's link definitions too, for references inside the notes.
    const hast = toHast({ type: "root", children: [...links, ...defs, ...replay] }, { allowDangerousHtml: true }) as Root;
    return hast.children[hast.children.length - 1] as Element;
  }
}
