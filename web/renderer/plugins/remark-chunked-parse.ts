import type { Root, RootContent } from "mdast";
import type { Processor } from "unified";

/** Size a piece grows to before it may end; small enough to keep the parser linear. */
export const CHUNK_TARGET = 8 * 1024;

type Parse = (text: string) => Root;

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const MATH_OPEN = /^ {0,3}(\${2,})(.*)$/;
// HTML blocks that may hold blank lines, with the text that ends each.
const HTML_OPEN: Array<[RegExp, RegExp]> = [
  [/^ {0,3}<(script|pre|style|textarea)(?=[\s>]|$)/i, /<\/(script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];
// A line that might continue a list or a container across a blank line, or
// define a label: never the first line of a piece.
const NO_START = /^(?:[-*+](?:[ \t]|$)|\d{1,9}[.)](?:[ \t]|$)|\s|\[|>|\||$)/;
// A label being defined: after any block quote and list markers (a
// definition may stand inside either), on one line or broken over several.
const DEFINITION = /^(?:[ \t]*(?:>|[-*+](?=[ \t])|\d{1,9}[.)](?=[ \t])))*[ \t]*\[(\^?)((?:[^\][\\]|\\.){1,999})\]:/gm;
// The markers of containers at the start of a line inside a label broken over lines.
const LINE_PREFIX = /\n[ \t>]*/g;

export interface Piece {
  text: string;
  /** Line and offset in the whole text where the piece starts (0-based). */
  line: number;
  offset: number;
}

/** Whether to end the piece that has grown to `size` before `line`, a safe place to cut. */
export type CutRule = (size: number, line: string) => boolean;

/**
 * Cuts the text at blank lines after which nothing from before can go on:
 * outside fences, math blocks and multi-line HTML blocks, and before a line
 * that starts a fresh block at the left margin. Returns one piece when there
 * is no safe cut. By default every safe place past `target` is taken.
 */
export function splitBlocks(text: string, target = CHUNK_TARGET, cut: CutRule = (size) => size >= target): Piece[] {
  const pieces: Piece[] = [];
  let start = 0;
  let startLine = 0;
  let lineNo = 0;
  let pos = 0;
  let prevBlank = false;
  let close: ((line: string) => boolean) | null = null;
  while (pos < text.length) {
    let end = text.indexOf("\n", pos);
    if (end < 0) end = text.length;
    const line = text.slice(pos, end).replace(/\r$/, "");
    if (close) {
      if (close(line)) close = null;
    } else {
      if (prevBlank && !NO_START.test(line) && cut(pos - start, line)) {
        pieces.push({ text: text.slice(start, pos), line: startLine, offset: start });
        start = pos;
        startLine = lineNo;
      }
      close = opener(line);
    }
    prevBlank = close === null && line.trim() === "";
    pos = end + 1;
    lineNo++;
  }
  pieces.push({ text: text.slice(start), line: startLine, offset: start });
  return pieces;
}

function opener(line: string): ((line: string) => boolean) | null {
  const fence = FENCE_OPEN.exec(line);
  // A backtick fence's info may not hold a backtick, or it is inline code.
  if (fence && !(fence[1][0] === "`" && fence[2].includes("`"))) {
    const mark = fence[1];
    const closing = new RegExp(`^ {0,3}\\${mark[0]}{${mark.length},}[ \\t]*$`);
    return (l) => closing.test(l);
  }
  const math = MATH_OPEN.exec(line);
  if (math && !math[2].includes("$")) {
    const closing = new RegExp(`^ {0,3}\\\${${math[1].length},}[ \\t]*$`);
    return (l) => closing.test(l);
  }
  for (const [open, end] of HTML_OPEN) {
    if (!open.test(line)) continue;
    if (end.test(line.replace(open, ""))) return null;
    return (l) => end.test(l);
  }
  return null;
}

/** Every label the text might define, each once, in the form the parser matches. */
export function definedLabels(text: string): string[] {
  const seen = new Set<string>();
  for (const m of text.matchAll(DEFINITION)) seen.add(`${m[1]}${m[2].replace(LINE_PREFIX, "\n")}`);
  return [...seen];
}

/** A label as the parser compares labels: markdown's white space collapsed, case folded. */
const normalise = (label: string) =>
  label
    .replace(/[\t\n\r ]+/g, " ")
    .replace(/^ | $/g, "")
    .toLowerCase()
    .toUpperCase();

/**
 * For each link label the pieces might define, as the parser compares
 * labels, the pieces whose lines might define it, in order. A guess read
 * from the lines, as `definedLabels` is.
 */
export function definingPieces(pieces: Piece[]): Map<string, number[]> {
  const at = new Map<string, number[]>();
  pieces.forEach((piece, i) => {
    for (const m of piece.text.matchAll(DEFINITION)) {
      // A footnote's definition: footnotes wait for the end anyway.
      if (m[1]) continue;
      const id = normalise(m[2].replace(LINE_PREFIX, "\n"));
      const list = at.get(id);
      if (!list) at.set(id, [i]);
      else if (list[list.length - 1] !== i) list.push(i);
    }
  });
  return at;
}

// One document's labels are asked about for each of its hundreds of pieces.
const normalisedLabels = new WeakMap<string[], string[]>();

/** The labels among `labels` that the piece may refer to, as stand-in definitions. */
export function standInsFor(piece: string, labels: string[]): string {
  if (labels.length === 0) return "";
  const used = new Set<string>();
  for (const m of piece.matchAll(/\[([^\][]{1,999})\]/g)) used.add(normalise(m[1].replace(LINE_PREFIX, "\n")));
  let normalised = normalisedLabels.get(labels);
  if (!normalised) normalisedLabels.set(labels, (normalised = labels.map(normalise)));
  return labels
    .filter((l, i) => l.includes("\\") || used.has(normalised[i]))
    .map((l) => `[${l}]: x\n\n`)
    .join("");
}

export function shift(node: { position?: Root["position"]; children?: unknown[] }, lines: number, offset: number) {
  const p = node.position;
  if (p) {
    p.start = { line: p.start.line + lines, column: p.start.column, offset: (p.start.offset ?? 0) + offset };
    p.end = { line: p.end.line + lines, column: p.end.column, offset: (p.end.offset ?? 0) + offset };
  }
  if (node.children) for (const c of node.children as Array<typeof node>) shift(c, lines, offset);
}

export interface DefinedIds {
  definition: Set<string>;
  footnoteDefinition: Set<string>;
}

/**
 * Null when the stand-ins are the text's real definitions, one for one;
 * otherwise the real labels, to parse the pieces again behind. A stand-in
 * with no real definition resolved references that the single parse leaves
 * as text; a definition the guess missed (one spelt in a way the guess does
 * not read) left as text references that the single parse links.
 */
export function standInsMiss(labels: string[], seen: DefinedIds, parse: Parse): string[] | null {
  const real = [...seen.definition, ...[...seen.footnoteDefinition].map((id) => `^${id}`)];
  if (labels.length === 0 && real.length === 0) return null;
  const guessed = new Set(guessedIds(labels.map((l) => `[${l}]: x\n\n`).join(""), parse));
  const realSet = new Set(real);
  if (guessed.size === realSet.size && [...guessed].every((id) => realSet.has(id))) return null;
  return real;
}

// A document's labels stay the same from one reload to the next, and
// parsing hundreds of them costs tens of milliseconds: the last answer of
// each parser is kept.
const lastGuess = new WeakMap<Parse, { text: string; ids: string[] }>();

function guessedIds(standIns: string, parse: Parse): string[] {
  const last = lastGuess.get(parse);
  if (last?.text === standIns) return last.ids;
  const ids: string[] = [];
  for (const n of parse(standIns).children) {
    if (n.type === "definition") ids.push(n.identifier);
    if (n.type === "footnoteDefinition") ids.push(`^${n.identifier}`);
  }
  lastGuess.set(parse, { text: standIns, ids });
  return ids;
}

export function collectIds(tree: Root, type: "definition" | "footnoteDefinition", into: Set<string>) {
  for (const node of tree.children) {
    if (node.type === type) into.add(node.identifier);
    if ("children" in node) collectIds(node as unknown as Root, type, into);
  }
}

/**
 * Parses piece by piece and joins the trees. The parser's cost grows faster
 * than the text (it re-copies its event list), so a large document in one
 * go is many times slower than the same text in pieces. References across
 * pieces still resolve: every piece is parsed behind stand-in definitions of
 * the labels it mentions, which are dropped again. Where that guess about labels is
 * wrong, the whole text is parsed in one go instead.
 */
export function parseInPieces(text: string, parse: Parse, target = CHUNK_TARGET): Root {
  const pieces = splitBlocks(text, target);
  if (pieces.length === 1) return parse(text);
  const guess = definedLabels(text);
  const first = parseBehind(text, pieces, guess, parse);
  const real = standInsMiss(guess, first.seen, parse);
  if (!real) return first.root;
  // The real labels stand in without fail, but for a label no stand-in spells back.
  const again = parseBehind(text, pieces, real, parse);
  return standInsMiss(real, again.seen, parse) ? parse(text) : again.root;
}

function parseBehind(text: string, pieces: Piece[], labels: string[], parse: Parse): { root: Root; seen: DefinedIds } {
  const children: RootContent[] = [];
  const seenIds: DefinedIds = { definition: new Set<string>(), footnoteDefinition: new Set<string>() };
  for (const piece of pieces) {
    const preamble = standInsFor(piece.text, labels);
    const preambleLines = preamble.split("\n").length - 1;
    const tree = parse(preamble + piece.text);
    const kept = tree.children.filter((n) => (n.position?.start.line ?? 0) > preambleLines);
    const keptRoot = { type: "root", children: kept } as Root;
    shift(keptRoot, piece.line - preambleLines, piece.offset - preamble.length);
    collectIds(keptRoot, "definition", seenIds.definition);
    collectIds(keptRoot, "footnoteDefinition", seenIds.footnoteDefinition);
    children.push(...kept);
  }

  const whole = parse("");
  const lines = text.split("\n");
  whole.children = children;
  whole.position = {
    start: { line: 1, column: 1, offset: 0 },
    end: { line: lines.length, column: lines[lines.length - 1].length + 1, offset: text.length },
  };
  return { root: whole, seen: seenIds };
}

/** Replaces the markdown parser of the processor with the piecewise one. */
export function remarkChunkedParse(this: Processor) {
  const base = this.parser as unknown as (doc: string, file: unknown) => Root;
  this.parser = ((doc: string, file: unknown) => parseInPieces(doc, (t) => base(t, file))) as never;
}
