// The rendering pipeline up to the sanitised tree, one piece of the text at a
// time, so that the first pieces can be on the page while the rest is still
// being worked on, and so that a reload can skip the pieces whose text and
// surroundings did not change. The whole document as one piece gives the
// same tree as the plain pipeline; the identity tests hold the two together.
import type { Root as MdRoot, RootContent as MdContent } from "mdast";
import type { Root, RootContent } from "hast";
import { unified } from "unified";
import { toHast } from "mdast-util-to-hast";
import { visit } from "unist-util-visit";
import { urlAttributes } from "html-url-attributes";
import { VFile } from "vfile";
import { rehypePlugins } from "./plugins";
import { urlTransform } from "../sanitize";
import { remarkWikiLinks } from "../plugins/remark-wiki-links";
import { remarkCallouts } from "../plugins/remark-callouts";
import { remarkSourceLines } from "../plugins/remark-source-lines";
import { definedLabels, definingPieces, standInsFor, type Piece } from "../plugins/remark-chunked-parse";
import { hashText } from "./hash";
import type { RenderRequest, Unit } from "./protocol";
import { parsePiece, parser, type PieceJob } from "./parsePiece";
import { FAILED, TOO_LONG, type AheadAnswer, type ParseAhead } from "./parseAhead";
import { plainPiece, type PlainReason } from "./plainPiece";
import { splitPieces } from "./cutPieces";
import { metaOf, type PieceMeta } from "./pieceFacts";
import { Definitions, missedLabels } from "./definitions";
import { Footnotes } from "./footnotes";

const rehype = unified().use(rehypePlugins);
const parseMarkdown = (text: string) => parser.parse(text) as MdRoot;

/**
 * The longest piece the render parses itself where a helper can do it
 * under a budget: hostile text this short still parses in a few hundred
 * milliseconds at worst, and the first screen does not wait on a helper.
 */
const OWN_PARSE_MAX = 4 * 1024;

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
  private readonly definitions = new Definitions();
  private notes = new Footnotes();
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

  /** The piece's facts; null while its tree is still being parsed elsewhere. */
  private meta(i: number, outOfTurn = false): PieceMeta | null {
    if (this.metas[i]) return this.metas[i];
    const key = this.keyOf(i);
    let meta = this.memo.metas.get(key);
    if (!meta) {
      const children = this.parse(i, outOfTurn);
      if (!children) return null;
      try {
        meta = metaOf(children, this.request.source);
      } catch (e) {
        if (!(e instanceof RangeError)) throw e;
        meta = metaOf((this.trees[i] = this.plain(i, FAILED)), this.request.source);
      }
      this.memo.metas.set(key, meta);
    }
    this.definitions.add(meta, i);
    this.metas[i] = meta;
    return meta;
  }

  /** The piece's tree; null while it is still being parsed elsewhere (`waitingFor` names it). */
  private parse(i: number, outOfTurn = false): MdContent[] | null {
    const cached = this.trees[i];
    if (cached) return cached;
    const piece = this.pieces[i];
    const print = this.memo.plain.size ? hashText(piece.text) : "";
    let given: AheadAnswer = this.memo.plain.get(print) ?? this.ahead?.take(i, outOfTurn) ?? null;
    if (given === null && piece.text.length > OWN_PARSE_MAX && this.ahead?.guard) given = this.ahead.guard(i, this.jobOf(i), outOfTurn);
    if (given === "pending") {
      this.waitingFor = i;
      return null;
    }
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
   * Reads on until every label the piece uses is defined, or the text
   * ends; false while a tree it needs is still being parsed elsewhere.
   * Only the pieces whose lines may define a label still open are read, out
   * of turn: a reference at the top of a huge note to a definition at its
   * end would otherwise have the whole text parsed, and its trees held,
   * before the first screen. Behind the real labels (the guess from the
   * lines was wrong) and for a label the lines do not show, every piece in
   * turn.
   */
  private definitionsFor(meta: PieceMeta, i: number): boolean {
    if (!meta.uses.some((id) => this.definitions.open(id, i))) return true;
    this.definers ??= this.knownLabels ? new Map() : definingPieces(this.pieces);
    for (const id of meta.uses) {
      for (const j of this.definers.get(id) ?? []) {
        if (j <= i) continue;
        if (!this.definitions.open(id, j)) break;
        if (!this.meta(j, true)) return false;
      }
    }
    let j = i + 1;
    while (meta.uses.some((id) => !this.definitions.has(id) && !this.definers!.has(id)) && j < this.pieces.length) if (!this.meta(j++)) return false;
    return true;
  }

  private unitKey(members: number[]): string {
    const parts: string[] = [];
    let notes = this.notes;
    for (const i of members) {
      const meta = this.metas[i];
      parts.push(`${this.keys[i]}|${notes.digest(meta.refs)}|${this.definitions.digest(meta.uses)}|${meta.wiki ? this.wikiDigest : ""}`);
      if (members.length > 1) {
        notes = notes.copy();
        notes.advance(meta.refs);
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
    // A tree still being parsed elsewhere: the same step is taken again.
    const wait = (): typeof WAITING => {
      this.next = first;
      return WAITING;
    };
    let depth: number | null = 0;
    do {
      const i = this.next++;
      const meta = this.meta(i);
      if (!meta || !this.definitionsFor(meta, i)) return wait();
      members.push(i);
      // A close with no open to match cannot be followed: the rest goes as one.
      if (depth !== null) depth = depth + meta.raw.low >= 0 ? depth + meta.raw.end : null;
    } while (depth !== 0 && this.next < this.pieces.length);
    let key = this.unitKey(members);
    let footer: string | null = null;
    // Raw HTML still open at the end holds the footnotes, as in one run
    // of the whole tree: they are made with the last unit, not after it.
    if (depth !== 0) {
      if (this.labelsMiss()) return null;
      const after = this.notes.copy();
      for (const i of members) after.advance(this.metas[i].refs);
      footer = this.footerKey(after);
      if (footer) key = hashText(`${key}|${footer}`);
    }
    // Every tree the unit is made of, before anything of it is made.
    if (!this.held.has(key) && !members.every((i) => this.parse(i))) return wait();

    const content = members.some((i) => this.metas[i].content);
    const line = this.pieces[members[0]].line + 1 + this.request.lineOffset;
    const separator = content && this.emitted;
    if (content) this.emitted = true;
    if (depth !== 0) this.done = true;
    if (this.held.has(key)) {
      for (const i of members) this.notes.advance(this.metas[i].refs);
      return { key, line };
    }
    const notes = this.notes.copy();
    let tree: Root;
    try {
      tree = this.make(members, footer !== null);
    } catch (e) {
      // Nesting deeper than a later step's stack: the unit is shown as text.
      if (!(e instanceof RangeError)) throw e;
      this.notes = notes;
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
    const children = this.trees[i];
    if (!children) throw new Error(`piece ${i} is converted before its tree is in`);
    const root: MdRoot = { type: "root", children };
    unified()
      .use(remarkCallouts)
      .use(remarkWikiLinks, { resolve: this.resolveWiki, docDir: this.request.docDir })
      .use(remarkSourceLines, { offset: this.request.lineOffset })
      .runSync(root as never);
    const { before, after } = this.definitions.around(i);
    const hast = toHast(
      { type: "root", children: [...before, ...root.children, ...after] },
      { allowDangerousHtml: true, handlers: { footnoteReference: this.notes.handler() } },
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
    const real = this.pieces.length > 1 ? missedLabels(this.labels, this.metas, parseMarkdown) : null;
    if (!real) return false;
    this.realLabels = real;
    this.restarted = true;
    return true;
  }

  /** The footnotes' key once the references so far are `notes`; null when there are none. */
  private footerKey(notes: Footnotes): string | null {
    if (notes.order.length === 0) return null;
    const sources = this.metas.map((m) => m.footnoteText).join("");
    const links = this.definitions.digest([...new Set(this.metas.flatMap((m) => m.noteUses))]);
    return notes.key(sources, links, this.wikiDigest);
  }

  private footerNode() {
    return this.notes.section(this.definitions.footnotes, this.definitions.linkNodes, { resolve: this.resolveWiki, docDir: this.request.docDir });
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
