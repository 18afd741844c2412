// What a render needs to know of a piece besides its tree, read once when it
// is parsed and kept across reloads: its definitions, what it refers to, and
// how its raw HTML opens and closes.
import type { Definition, FootnoteDefinition, Nodes as MdNodes, RootContent as MdContent } from "mdast";
import type { DefinedIds } from "../plugins/remark-chunked-parse";
import { tagSteps } from "../plugins/rehype-raw-when-needed";

/** What a reload needs of a piece without parsing it again. */
export interface PieceMeta {
  /** Footnote references of the body, in order (not those inside footnote definitions). */
  refs: string[];
  definitions: Definition[];
  footnotes: FootnoteDefinition[];
  /** The footnote definitions' source, for the footer's key. */
  footnoteText: string;
  /** Identifiers of the link and image references. */
  uses: string[];
  /** Those of them inside footnote definitions, which the footer shows. */
  noteUses: string[];
  /** Whether anything besides definitions is in the piece. */
  content: boolean;
  /** Open raw-HTML elements through the piece, from 0: the lowest point and the end. */
  raw: { low: number; end: number };
  wiki: boolean;
  ids: DefinedIds;
}

type AnyNode = { type: string; value?: string; children?: AnyNode[] };

/** The running count of the piece's open raw-HTML elements, as the raw step follows it. */
function rawDepths(children: MdContent[]): PieceMeta["raw"] {
  let depth = 0;
  let low = 0;
  const walk = (node: AnyNode) => {
    if (node.type === "html") {
      const steps = tagSteps(node.value ?? "");
      low = Math.min(low, depth + steps.low);
      depth += steps.end;
    }
    for (const c of node.children ?? []) walk(c);
  };
  for (const child of children) walk(child as AnyNode);
  return { low, end: depth };
}

export function metaOf(children: MdContent[], text: string): PieceMeta {
  const meta: PieceMeta = {
    refs: [],
    definitions: [],
    footnotes: [],
    footnoteText: "",
    uses: [],
    noteUses: [],
    content: false,
    raw: rawDepths(children),
    wiki: text.includes("[["),
    ids: { definition: new Set(), footnoteDefinition: new Set() },
  };
  const uses = new Set<string>();
  const noteUses = new Set<string>();
  const walk = (node: MdNodes, inFootnote: boolean) => {
    if (node.type === "footnoteReference" && !inFootnote) meta.refs.push(String(node.identifier).toUpperCase());
    if (node.type === "linkReference" || node.type === "imageReference") {
      uses.add(String(node.identifier).toUpperCase());
      if (inFootnote) noteUses.add(String(node.identifier).toUpperCase());
    }
    if (node.type === "definition") {
      meta.definitions.push(node);
      meta.ids.definition.add(node.identifier);
    }
    if (node.type === "footnoteDefinition") {
      meta.footnotes.push(node);
      meta.ids.footnoteDefinition.add(node.identifier);
      const { start, end } = node.position ?? {};
      meta.footnoteText += `${node.identifier}\u0000${text.slice(start?.offset ?? 0, end?.offset ?? 0)}\u0000`;
    }
    if ("children" in node) for (const c of node.children) walk(c as MdNodes, inFootnote || node.type === "footnoteDefinition");
  };
  for (const child of children) {
    if (child.type !== "definition" && child.type !== "footnoteDefinition") meta.content = true;
    walk(child, false);
  }
  meta.uses = [...uses];
  meta.noteUses = [...noteUses];
  return meta;
}
