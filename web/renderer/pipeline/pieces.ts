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
import { definedLabels, definingPieces, splitBlocks, standInsFor, standInsMiss, type DefinedIds, type Piece } from "../plugins/remark-chunked-parse";
import { tagSteps } from "../plugins/rehype-raw-when-needed";
import { hash32, hashText } from "./hash";
import type { RenderRequest, Unit } from "./protocol";
import { parsePiece, parser, type PieceJob } from "./parsePiece";
import { FAILED, TOO_LONG, type AheadAnswer, type ParseAhead } from "./parseAhead";
import { plainPiece, type PlainReason } from "./plainPiece";

const rehype = unified().use(rehypePlugins);
const parseMarkdown = (text: string) => parser.parse(text) as MdRoot;

/**
 * The longest piece the render parses itself where a helper can do it
 * under a budget: hostile text this short still parses in a few hundred
 * milliseconds at worst, and the first screen does not wait on a helper.
 */
const OWN_PARSE_MAX = 4 * 1024;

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
    // A line longer than a whole piece (hostile text, often) stands apart:
    // should its parse run past the budget, only it is shown as text.
    if (line.length >= MAX_PIECE) {
      first = false;
      cut += size;
      return true;
    }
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
  /** Those of them inside footnote definitions, which the footer shows. */
  noteUses: string[];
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
  /** Pieces shown as text, by a fingerprint of their text: a reload does not wait on them again. */
  readonly plain = new Map<string, PlainReason>();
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

const copyNotes = (notes: Footnotes): Footnotes => ({ order: [...notes.order], number: new Map(notes.number), counts: new Map(notes.counts) });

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
  private readonly footnoteDefs = new Map<string, { node: FootnoteDefinition; piece: number }>();
  private readonly notes: Footnotes = { order: [], number: new Map(), counts: new Map() };
  private readonly held: Set<string>;
  private readonly file = new VFile();
  private readonly wikiDigest: string;
  private next = 0;
  private ahead: ParseAhead | null = null;
  /** Pieces of this render shown as text, by the fingerprint of their text. */
  private readonly plainNow = new Map<string, PlainReason>();
  /** The piece the last step waited for. */
  waitingFor = -1;
  private emitted = false;
  private done = false;
  /** Wiki-link targets the page did not resolve beforehand. */
  readonly misses = new Set<string>();
  /** Pieces parsed by this render; the others came from the memo. */
  parsed = 0;
  /** Set when the pieces must be parsed again (see `again`): the units so far are void. */
  restarted = false;
  /** The text's real labels, when they were not those the pieces were parsed behind. */
  private realLabels: string[] | null = null;
  /** The pieces whose lines may define each link label (see `definitionsFor`). */
  private definers: Map<string, number[]> | null = null;

  constructor(
    readonly request: RenderRequest,
    private readonly memo: PieceMemo = new PieceMemo(),
    private readonly split: "pieces" | "whole" | ((text: string) => Piece[]) = "pieces",
    /** The labels defined in the text, when known; guessed from its lines otherwise. */
    private readonly knownLabels?: string[],
  ) {
    const req = request;
    const text = req.source;
    if (split === "whole") this.pieces = [{ text, line: 0, offset: 0 }];
    else this.pieces = (split === "pieces" ? splitPieces : split)(text);
    this.labels = this.pieces.length <= 1 ? [] : (knownLabels ?? definedLabels(text));
    this.labelKey = this.labels.join("\u0000");
    this.knownKeys = memo.labels === this.labelKey ? memo.keys : new Map();
    this.held = new Set(req.held);
    this.wikiDigest = hashText(`${req.docDir}\u0000${JSON.stringify(req.wiki)}`);
  }

  /**
   * The render to take up once this one `restarted`: the pieces again behind
   * the text's real definitions, or, should even those not stand in for
   * them, the whole text as one piece.
   */
  again(memo?: PieceMemo): PieceRenderer {
    if (this.realLabels && !this.knownLabels) return new PieceRenderer(this.request, memo, this.split, this.realLabels);
    return new PieceRenderer(this.request, memo, "whole");
  }

  /** The memo cut down to this render's pieces, for the next render of the view. */
  keptMemo(): PieceMemo {
    const kept = new PieceMemo();
    kept.labels = this.labelKey;
    this.keys.forEach((key, i) => {
      kept.metas.set(key, this.metas[i]);
      kept.keys.set(this.pieces[i].text, { preamble: this.preambles[i], key });
    });
    for (const [text, reason] of this.plainNow) kept.plain.set(text, reason);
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

  /** Where the render has long pieces parsed under a budget, before any are parsed ahead. */
  guardWith(ahead: ParseAhead): void {
    this.ahead = ahead;
  }

  private meta(i: number, outOfTurn = false): PieceMeta {
    if (this.metas[i]) return this.metas[i];
    const key = this.keyOf(i);
    let meta = this.memo.metas.get(key);
    if (!meta) {
      const children = this.parse(i, outOfTurn);
      try {
        meta = metaOf(children, this.request.source);
      } catch (e) {
        if (!(e instanceof RangeError)) throw e;
        meta = metaOf((this.trees[i] = this.plain(i, FAILED)), this.request.source);
      }
      this.memo.metas.set(key, meta);
    }
    // The first definition of a label counts; pieces may be read out of turn.
    for (const node of meta.definitions) {
      const id = String(node.identifier).toUpperCase();
      const had = this.definitions.get(id);
      if (!had || had.piece > i) this.definitions.set(id, { node, piece: i });
    }
    for (const node of meta.footnotes) {
      const id = String(node.identifier).toUpperCase();
      const had = this.footnoteDefs.get(id);
      if (had && had.piece <= i) continue;
      // Set anew, so that the order within a piece is the text's.
      this.footnoteDefs.delete(id);
      this.footnoteDefs.set(id, { node, piece: i });
    }
    this.metas[i] = meta;
    return meta;
  }

  private parse(i: number, outOfTurn = false): MdContent[] {
    const cached = this.trees[i];
    if (cached) return cached;
    const piece = this.pieces[i];
    const print = this.memo.plain.size ? hashText(piece.text) : "";
    let given: AheadAnswer = this.memo.plain.get(print) ?? this.ahead?.take(i, outOfTurn) ?? null;
    if (given === null && piece.text.length > OWN_PARSE_MAX && this.ahead?.guard) given = this.ahead.guard(i, this.jobOf(i), outOfTurn);
    if (given === "pending") throw new NotYet(i);
    let kept: MdContent[];
    if (given === TOO_LONG || given === FAILED) {
      kept = this.plain(i, given);
    } else if (given) {
      kept = given;
    } else {
      try {
        kept = parsePiece(this.jobOf(i));
      } catch {
        // Deeper than the parser's stack, say: the rest of the document still renders.
        kept = this.plain(i, FAILED);
      }
    }
    this.parsed++;
    this.trees[i] = kept;
    return kept;
  }

  private plain(i: number, reason: PlainReason): MdContent[] {
    this.plainNow.set(hashText(this.pieces[i].text), reason);
    return plainPiece(this.pieces[i], reason);
  }

  /**
   * Reads on until every label the piece uses is defined, or the text ends.
   * Only the pieces whose lines may define a label still open are read, out
   * of turn: a reference at the top of a huge note to a definition at its
   * end would otherwise have the whole text parsed, and its trees held,
   * before the first screen. Behind the real labels (the guess from the
   * lines was wrong) and for a label the lines do not show, every piece in
   * turn.
   */
  private definitionsFor(meta: PieceMeta, i: number) {
    const open = (id: string, j: number) => {
      const d = this.definitions.get(id);
      return !d || d.piece > j;
    };
    if (!meta.uses.some((id) => open(id, i))) return;
    this.definers ??= this.knownLabels ? new Map() : definingPieces(this.pieces);
    for (const id of meta.uses) {
      for (const j of this.definers.get(id) ?? []) {
        if (j <= i) continue;
        if (!open(id, j)) break;
        this.meta(j, true);
      }
    }
    let j = i + 1;
    while (meta.uses.some((id) => !this.definitions.has(id) && !this.definers!.has(id)) && j < this.pieces.length) this.meta(j++);
  }

  /** What the references to these labels link to. */
  private definitionDigest(uses: string[]): string {
    return uses
      .map((id) => {
        const d = this.definitions.get(id)?.node;
        return d ? `${id}=${d.url}\u0000${d.title ?? ""}` : id;
      })
      .join(",");
  }

  private unitKey(members: number[]): string {
    const parts: string[] = [];
    let notes = this.notes;
    for (const i of members) {
      const meta = this.metas[i];
      parts.push(`${this.keys[i]}|${footnoteDigest(meta.refs, notes)}|${this.definitionDigest(meta.uses)}|${meta.wiki ? this.wikiDigest : ""}`);
      if (members.length > 1) {
        notes = copyNotes(notes);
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
    let footer: string | null = null;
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
      // Raw HTML still open at the end holds the footnotes, as in one run
      // of the whole tree: they are made with the last unit, not after it.
      if (depth !== 0) {
        if (this.labelsMiss()) return null;
        const after = copyNotes(this.notes);
        for (const i of members) advance(after, this.metas[i].refs);
        footer = this.footerKey(after);
        if (footer) key = hashText(`${key}|${footer}`);
      }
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
    if (depth !== 0) this.done = true;
    if (this.held.has(key)) {
      for (const i of members) advance(this.notes, this.metas[i].refs);
      return { key, line };
    }
    const notes = copyNotes(this.notes);
    let tree: Root;
    try {
      tree = this.make(members, footer !== null);
    } catch (e) {
      // Nesting deeper than a later step's stack: the unit is shown as text.
      if (!(e instanceof RangeError)) throw e;
      Object.assign(this.notes, copyNotes(notes));
      for (const i of members) {
        this.trees[i] = this.plain(i, FAILED);
        this.metas[i] = metaOf(this.trees[i]!, this.request.source);
      }
      tree = this.make(members, footer !== null);
    }
    if (separator) tree.children.unshift(SEPARATOR());
    return { key, line, nodes: tree.children };
  }

  /** The unit's pieces through to the sanitised tree, with the footnotes when they go inside it. */
  private make(members: number[], withFooter: boolean): Root {
    const nodes: RootContent[] = [];
    for (const i of members) {
      const converted = this.convert(i);
      if (converted.length && nodes.length) nodes.push(SEPARATOR());
      nodes.push(...converted);
    }
    if (withFooter) nodes.push(SEPARATOR(), this.footerNode());
    return this.rehype(nodes);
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

  /** Whether the pieces must be parsed again behind other stand-ins (see `again`). */
  private labelsMiss(): boolean {
    const seen: DefinedIds = { definition: new Set(), footnoteDefinition: new Set() };
    for (const meta of this.metas) {
      for (const id of meta.ids.definition) seen.definition.add(id);
      for (const id of meta.ids.footnoteDefinition) seen.footnoteDefinition.add(id);
    }
    const real = this.pieces.length > 1 ? standInsMiss(this.labels, seen, parseMarkdown) : null;
    if (!real) return false;
    this.realLabels = real;
    this.restarted = true;
    return true;
  }

  /** The footnotes' key once the references so far are `notes`; null when there are none. */
  private footerKey(notes: Footnotes): string | null {
    if (notes.order.length === 0) return null;
    const sources = this.metas.map((m) => m.footnoteText).join("");
    const links = this.definitionDigest([...new Set(this.metas.flatMap((m) => m.noteUses))]);
    return hashText(`footer|${notes.order.map((id) => `${id}*${notes.counts.get(id)}`).join(",")}|${sources}|${links}|${this.wikiDigest}`);
  }

  /** The footnotes section, before the rehype steps, as one conversion of the whole tree writes it. */
  private footerNode(): Element {
    // References replayed in their order and counts, then the called definitions.
    const replay: MdContent[] = [];
    for (const id of this.notes.order) {
      for (let k = 0; k < this.notes.counts.get(id)!; k++) replay.push({ type: "footnoteReference", identifier: id, label: id });
    }
    const defs = [...this.footnoteDefs.values()].sort((a, b) => a.piece - b.piece).map((d) => d.node);
    for (const def of defs) {
      unified()
        .use(remarkCallouts)
        .use(remarkWikiLinks, { resolve: this.resolveWiki, docDir: this.request.docDir })
        .runSync({ type: "root", children: [def] } as never);
    }
    // The document's link definitions too, for references inside the notes.
    const links = [...this.definitions.values()].map((d) => d.node);
    const hast = toHast({ type: "root", children: [...links, ...defs, ...replay] }, { allowDangerousHtml: true }) as Root;
    return hast.children[hast.children.length - 1] as Element;
  }

  private finishUp(): Unit | null {
    if (this.labelsMiss()) return null;
    const key = this.footerKey(this.notes);
    if (!key) return null;
    if (this.held.has(key)) return { key, line: 0 };
    const tree = this.rehype([this.footerNode()]);
    return { key, line: 0, nodes: [SEPARATOR(), ...tree.children] };
  }

  get pieceCount(): number {
    return this.pieces.length;
  }
}
