// The rendering pipeline up to the sanitised tree, one piece of the text at a
// time, so that the first pieces can be on the page while the rest is still
// being worked on, and so that a reload can skip the pieces whose text and
// surroundings did not change. The whole document as one piece gives the
// same tree as the plain pipeline; the identity tests hold the two together.
import type { Definition, FootnoteDefinition, FootnoteReference, Nodes as MdNodes, Root as MdRoot, RootContent as MdContent } from "mdast";
import type { Element, Root, RootContent } from "hast";
import { unified } from "unified";
import { toHast, type Handler, type State } from "mdast-util-to-hast";
import { normalizeUri } from "micromark-util-sanitize-uri";
import { visit } from "unist-util-visit";
import { urlAttributes } from "html-url-attributes";
import { VFile } from "vfile";
import { rehypePlugins } from "./plugins";
import { urlTransform } from "../sanitize";
import { remarkWikiLinks } from "../plugins/remark-wiki-links";
import { remarkCallouts } from "../plugins/remark-callouts";
import { remarkSourceLines } from "../plugins/remark-source-lines";
import { definedLabels, splitBlocks, standInsFor, standInsHold, type DefinedIds, type Piece } from "../plugins/remark-chunked-parse";
import { tagSteps } from "../plugins/rehype-raw-when-needed";
import { hash32, hashText } from "./hash";
import type { RenderRequest, Unit } from "./protocol";
import { parsePiece, parser, type PieceJob } from "./parsePiece";
import type { ParseAhead } from "./parseAhead";

const rehype = unified().use(rehypePlugins);
const parseMarkdown = (text: string) => parser.parse(text) as MdRoot;

/** The smallest piece, and how often past it a safe place is taken: about one in four. */
const MIN_PIECE = 3 * 1024;
const MAX_PIECE = 24 * 1024;
// The first piece is the first screen: small, so that it is on the page at once.
const FIRST_PIECE = 1536;
/**
 * The text the page lays out in full at once: the first screens, and the
 * next pane's height that is laid out before the reader gets there. Pieces
 * there are cut at the first safe place past the smallest size: a piece
 * near the view is laid out whole, and a long one there held the page for
 * 60-100 ms.
 */
const NEAR_START = 12 * 1024;

/**
 * Cut places chosen by the text that follows them, not by the distance from
 * the start: an edit moves only the cuts next to it, so every other piece
 * keeps its text and a reload can keep it. Only the few pieces near the
 * start are cut by distance.
 */
export function splitPieces(text: string): Piece[] {
  let first = true;
  let cut = 0;
  return splitBlocks(text, MIN_PIECE, (size, line) => {
    if (first) {
      if (size < FIRST_PIECE) return false;
      first = false;
      cut += size;
      return true;
    }
    const near = cut < NEAR_START;
    const take = size >= MAX_PIECE || (size >= MIN_PIECE && (near || (hash32(line) & 3) === 0));
    if (take) cut += size;
    return take;
  });
}

/** What a reload needs of a piece without parsing it again. */
interface PieceMeta {
  /** Footnote references of the body, in order (not those inside footnote definitions). */
  refs: string[];
  definitions: Definition[];
  footnotes: FootnoteDefinition[];
  /** The footnote definitions' source, for the footer's key. */
  footnoteText: string;
  /** Identifiers of the link and image references. */
  uses: string[];
  /** Whether anything besides definitions is in the piece. */
  content: boolean;
  /** Open raw-HTML elements through the piece, from 0: the lowest point and the end. */
  raw: { low: number; end: number };
  wiki: boolean;
  ids: DefinedIds;
}

/** A piece's definition stand-ins and the key they and its text make. */
interface PieceKey {
  preamble: string;
  key: string;
}

/** What one render of a view knew of its pieces, for the view's next render. */
export class PieceMemo {
  /** Parsed pieces' facts by the piece's key. */
  readonly metas = new Map<string, PieceMeta>();
  /**
   * Each piece's stand-ins and key by its text, while the text's defined
   * labels are the same: a reload of a long text finds almost every key
   * without reading the piece again (a third of a reload's work here).
   */
  readonly keys = new Map<string, PieceKey>();
  /** The labels the keys were made with. */
  labels = "";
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

function metaOf(children: MdContent[], text: string): PieceMeta {
  const meta: PieceMeta = {
    refs: [],
    definitions: [],
    footnotes: [],
    footnoteText: "",
    uses: [],
    content: false,
    raw: rawDepths(children),
    wiki: text.includes("[["),
    ids: { definition: new Set(), footnoteDefinition: new Set() },
  };
  const uses = new Set<string>();
  const walk = (node: MdNodes, inFootnote: boolean) => {
    if (node.type === "footnoteReference" && !inFootnote) meta.refs.push(String(node.identifier).toUpperCase());
    if (node.type === "linkReference" || node.type === "imageReference") uses.add(String(node.identifier).toUpperCase());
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
  return meta;
}

/** Footnote numbering shared by every piece of one render, as one conversion of the whole tree keeps it. */
interface Footnotes {
  order: string[];
  number: Map<string, number>;
  counts: Map<string, number>;
}

/** What each reference of the piece will show: its number and its repeat count. */
function footnoteDigest(refs: string[], notes: Footnotes): string {
  const number = new Map<string, number>();
  const counts = new Map<string, number>();
  let size = notes.order.length;
  return refs
    .map((id) => {
      let n = notes.number.get(id) ?? number.get(id);
      if (n === undefined) number.set(id, (n = ++size));
      const c = (counts.get(id) ?? notes.counts.get(id) ?? 0) + 1;
      counts.set(id, c);
      return `${id}#${n}.${c}`;
    })
    .join(",");
}

function advance(notes: Footnotes, refs: string[]) {
  for (const id of refs) {
    if (!notes.number.has(id)) {
      notes.order.push(id);
      notes.number.set(id, notes.order.length);
    }
    notes.counts.set(id, (notes.counts.get(id) ?? 0) + 1);
  }
}

/** The markdown library's footnote reference, numbered across pieces. */
function footnoteHandler(notes: Footnotes): Handler {
  return (state: State, node: FootnoteReference) => {
    const clobberPrefix = typeof state.options.clobberPrefix === "string" ? state.options.clobberPrefix : "user-content-";
    const id = String(node.identifier).toUpperCase();
    const safeId = normalizeUri(id.toLowerCase());
    advance(notes, [id]);
    const counter = notes.number.get(id)!;
    const reuse = notes.counts.get(id)!;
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

/** React-markdown's last step before elements: its URL filter, and raw HTML left over as text. */
function finish(tree: Root) {
  visit(tree, (node, index, parent) => {
    if (node.type === "raw" && parent && typeof index === "number") {
      parent.children[index] = { type: "text", value: node.value };
      return index;
    }
    if (node.type === "element") {
      for (const key in urlAttributes) {
        if (!Object.hasOwn(urlAttributes, key) || !Object.hasOwn(node.properties, key)) continue;
        const test = urlAttributes[key];
        if (test === null || test.includes(node.tagName)) {
          node.properties[key] = urlTransform(String(node.properties[key] || ""), key, node);
        }
      }
    }
    return undefined;
  });
}

const SEPARATOR = (): RootContent => ({ type: "text", value: "\n" });

/** What `step` answers while the tree it needs next is still being parsed elsewhere. */
export const WAITING = "waiting";

/** Thrown inside a step that needs a tree still on the way; the step is then taken again. */
class NotYet {
  constructor(readonly index: number) {}
}

/**
 * One render of one text, a step at a time: each `step` returns the next
 * unit (a piece, or pieces whose raw HTML runs across their cuts) or null
 * at the end. Units come in document order; the footnotes come last.
 */
export class PieceRenderer {
  private readonly pieces: Piece[];
  private readonly labels: string[];
  private readonly labelKey: string;
  /** Keys a render of the same labels made, by piece text. */
  private readonly knownKeys: Map<string, PieceKey>;
  private readonly preambles: string[] = [];
  private readonly keys: string[] = [];
  private readonly metas: PieceMeta[] = [];
  private readonly trees: Array<MdContent[] | undefined> = [];
  private readonly definitions = new Map<string, { node: Definition; piece: number }>();
  private readonly footnoteDefs = new Map<string, FootnoteDefinition>();
  private readonly notes: Footnotes = { order: [], number: new Map(), counts: new Map() };
  private readonly held: Set<string>;
  private readonly file = new VFile();
  private readonly wikiDigest: string;
  private next = 0;
  private ahead: ParseAhead | null = null;
  /** The piece the last step waited for. */
  waitingFor = -1;
  private emitted = false;
  private done = false;
  /** Wiki-link targets the page did not resolve beforehand. */
  readonly misses = new Set<string>();
  /** Pieces parsed by this render; the others came from the memo. */
  parsed = 0;
  /** Set when the whole text had to be parsed in one go instead: the units so far are void. */
  restarted = false;

  constructor(
    readonly request: RenderRequest,
    private readonly memo: PieceMemo = new PieceMemo(),
    split: "pieces" | "whole" | ((text: string) => Piece[]) = "pieces",
  ) {
    const req = request;
    const text = req.source;
    if (split === "whole") this.pieces = [{ text, line: 0, offset: 0 }];
    else this.pieces = (split === "pieces" ? splitPieces : split)(text);
    this.labels = this.pieces.length > 1 ? definedLabels(text) : [];
    this.labelKey = this.labels.join("\u0000");
    this.knownKeys = memo.labels === this.labelKey ? memo.keys : new Map();
    this.held = new Set(req.held);
    this.wikiDigest = hashText(`${req.docDir}\u0000${JSON.stringify(req.wiki)}`);
  }

  /** The memo cut down to this render's pieces, for the next render of the view. */
  keptMemo(): PieceMemo {
    const kept = new PieceMemo();
    kept.labels = this.labelKey;
    this.keys.forEach((key, i) => {
      kept.metas.set(key, this.metas[i]);
      kept.keys.set(this.pieces[i].text, { preamble: this.preambles[i], key });
    });
    return kept;
  }

  private resolveWiki = (target: string): string | null => {
    if (Object.hasOwn(this.request.wiki, target)) return this.request.wiki[target];
    this.misses.add(target);
    return null;
  };

  private keyOf(i: number): string {
    if (this.keys[i] === undefined) {
      const piece = this.pieces[i];
      const known = this.knownKeys.get(piece.text);
      this.preambles[i] = known?.preamble ?? standInsFor(piece.text, this.labels);
      this.keys[i] = known?.key ?? hashText(this.preambles[i] + piece.text);
    }
    return this.keys[i];
  }

  private jobOf(i: number): PieceJob {
    this.keyOf(i);
    const { text, line, offset } = this.pieces[i];
    return { text, preamble: this.preambles[i], line, offset };
  }

  /**
   * The pieces this render will parse (those the memo does not know),
   * from the `from`th on, for parsing ahead elsewhere; their trees are
   * then taken from `ahead` as the render reaches them.
   */
  parseAheadWith(from: number, ahead: (jobs: Array<{ index: number; job: PieceJob }>) => ParseAhead): void {
    const jobs: Array<{ index: number; job: PieceJob }> = [];
    for (let i = from; i < this.pieces.length; i++) {
      if (!this.memo.metas.has(this.keyOf(i))) jobs.push({ index: i, job: this.jobOf(i) });
    }
    if (jobs.length) this.ahead = ahead(jobs);
  }

  private meta(i: number): PieceMeta {
    if (this.metas[i]) return this.metas[i];
    const key = this.keyOf(i);
    let meta = this.memo.metas.get(key);
    if (!meta) {
      const children = this.parse(i);
      meta = metaOf(children, this.request.source);
      this.memo.metas.set(key, meta);
    }
    for (const node of meta.definitions) {
      const id = String(node.identifier).toUpperCase();
      if (!this.definitions.has(id)) this.definitions.set(id, { node, piece: i });
    }
    for (const node of meta.footnotes) {
      const id = String(node.identifier).toUpperCase();
      if (!this.footnoteDefs.has(id)) this.footnoteDefs.set(id, node);
    }
    this.metas[i] = meta;
    return meta;
  }

  private parse(i: number): MdContent[] {
    const cached = this.trees[i];
    if (cached) return cached;
    const given = this.ahead?.take(i) ?? null;
    if (given === "pending") throw new NotYet(i);
    const kept = given ?? parsePiece(this.jobOf(i));
    this.parsed++;
    this.trees[i] = kept;
    return kept;
  }

  /** Parses on until every label the piece uses is defined, or the text ends. */
  private definitionsFor(meta: PieceMeta, i: number) {
    let j = i + 1;
    while (meta.uses.some((id) => !this.definitions.has(id)) && j < this.pieces.length) this.meta(j++);
  }

  private unitKey(members: number[]): string {
    const parts: string[] = [];
    let notes = this.notes;
    for (const i of members) {
      const meta = this.metas[i];
      const defs = meta.uses.map((id) => {
        const d = this.definitions.get(id)?.node;
        return d ? `${id}=${d.url}\u0000${d.title ?? ""}` : id;
      });
      parts.push(`${this.keys[i]}|${footnoteDigest(meta.refs, notes)}|${defs.join(",")}|${meta.wiki ? this.wikiDigest : ""}`);
      if (members.length > 1) {
        notes = { order: [...notes.order], number: new Map(notes.number), counts: new Map(notes.counts) };
        advance(notes, meta.refs);
      }
    }
    return hashText(`${this.emitted ? "+" : "-"}${parts.join("/")}`);
  }

  /**
   * The next unit, or null once the footnotes are out; WAITING while a
   * tree it needs is still being parsed ahead (`waitingFor` says which):
   * the same step is then taken again.
   */
  step(): Unit | null | typeof WAITING {
    if (this.done) return null;
    if (this.next >= this.pieces.length) {
      this.done = true;
      return this.finishUp();
    }
    // A unit: pieces up to where every tag their raw HTML opened is closed.
    // Up to its members' trees nothing changes but the pieces' own facts,
    // which a step taken again finds as it left them.
    const members: number[] = [];
    const first = this.next;
    let depth: number | null = 0;
    let key: string;
    try {
      do {
        const i = this.next++;
        const meta = this.meta(i);
        this.definitionsFor(meta, i);
        members.push(i);
        // A close with no open to match cannot be followed: the rest goes as one.
        if (depth !== null) depth = depth + meta.raw.low >= 0 ? depth + meta.raw.end : null;
      } while (depth !== 0 && this.next < this.pieces.length);
      key = this.unitKey(members);
      // Every tree the unit is made of, before anything of it is made.
      if (!this.held.has(key)) for (const i of members) this.parse(i);
    } catch (e) {
      if (!(e instanceof NotYet)) throw e;
      this.next = first;
      this.waitingFor = e.index;
      return WAITING;
    }

    const content = members.some((i) => this.metas[i].content);
    const line = this.pieces[members[0]].line + 1 + this.request.lineOffset;
    const separator = content && this.emitted;
    if (content) this.emitted = true;
    if (this.held.has(key)) {
      for (const i of members) advance(this.notes, this.metas[i].refs);
      return { key, line };
    }
    const nodes: RootContent[] = [];
    for (const i of members) {
      const converted = this.convert(i);
      if (converted.length && nodes.length) nodes.push(SEPARATOR());
      nodes.push(...converted);
    }
    const tree = this.rehype(nodes);
    if (separator) tree.children.unshift(SEPARATOR());
    return { key, line, nodes: tree.children };
  }

  private convert(i: number): RootContent[] {
    const children = this.parse(i);
    const root: MdRoot = { type: "root", children };
    unified()
      .use(remarkCallouts)
      .use(remarkWikiLinks, { resolve: this.resolveWiki, docDir: this.request.docDir })
      .use(remarkSourceLines, { offset: this.request.lineOffset })
      .runSync(root as never);
    // Every definition the piece may use, earlier ones first, as the whole
    // document's conversion would find them; they render as nothing.
    const before: MdContent[] = [];
    const after: MdContent[] = [];
    for (const { node, piece } of this.definitions.values()) {
      if (piece < i) before.push(node);
      else if (piece > i) after.push(node);
    }
    const hast = toHast(
      { type: "root", children: [...before, ...root.children, ...after] },
      { allowDangerousHtml: true, handlers: { footnoteReference: footnoteHandler(this.notes) } },
    ) as Root;
    this.trees[i] = undefined;
    return hast.children;
  }

  private rehype(nodes: RootContent[]): Root {
    const tree = rehype.runSync({ type: "root", children: nodes } as Root, this.file) as Root;
    finish(tree);
    return tree;
  }

  private finishUp(): Unit | null {
    const seen: DefinedIds = { definition: new Set(), footnoteDefinition: new Set() };
    for (const meta of this.metas) {
      for (const id of meta.ids.definition) seen.definition.add(id);
      for (const id of meta.ids.footnoteDefinition) seen.footnoteDefinition.add(id);
    }
    if (!standInsHold(this.labels, seen, parseMarkdown)) {
      this.restarted = true;
      return null;
    }
    if (this.notes.order.length === 0) return null;
    // The footer as one conversion of the whole tree writes it: references
    // replayed in their order and counts, then the called definitions.
    const replay: MdContent[] = [];
    for (const id of this.notes.order) {
      for (let k = 0; k < this.notes.counts.get(id)!; k++) replay.push({ type: "footnoteReference", identifier: id, label: id });
    }
    const defs = [...this.footnoteDefs.values()];
    const sources = this.metas.map((m) => m.footnoteText).join("");
    const key = hashText(`footer|${this.notes.order.map((id) => `${id}*${this.notes.counts.get(id)}`).join(",")}|${sources}|${this.wikiDigest}`);
    if (this.held.has(key)) return { key, line: 0 };
    for (const def of defs) {
      unified()
        .use(remarkCallouts)
        .use(remarkWikiLinks, { resolve: this.resolveWiki, docDir: this.request.docDir })
        .runSync({ type: "root", children: [def] } as never);
    }
    const hast = toHast({ type: "root", children: [...defs, ...replay] }, { allowDangerousHtml: true }) as Root;
    const foot = hast.children[hast.children.length - 1] as Element;
    const tree = this.rehype([foot]);
    return { key, line: 0, nodes: [SEPARATOR(), ...tree.children] };
  }

  get pieceCount(): number {
    return this.pieces.length;
  }
}
