// The development fixture's folder search, answering as the host's does:
// every occurrence in a line, lower-cased comparison with columns mapped back
// to the line as written, previews trimmed and windowed, positions in code
// points, and the same caps.
import { INVALID_PATTERN, type SearchHit, type SearchResult } from "../host/protocol";
import { NO_OPTIONS, charLength, wordBounded, type SearchOptions } from "../search/searchOptions";
import { errorMessage } from "../../renderer/errorMessage";

export const PER_DOCUMENT = 200;
export const IN_ALL = 2000;
const PREVIEW_CHARS = 160;
const PREVIEW_LEAD = 80;

// Unicode White_Space, which differs from the pattern language's \s.
const WHITE_SPACE = /[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]/u;

function lines(text: string): string[] {
  const pieces = text.split("\n");
  const last = pieces.pop()!;
  const out = pieces.map((p) => (p.endsWith("\r") ? p.slice(0, -1) : p));
  if (last !== "") out.push(last);
  return out;
}

function preview(chars: string[], column: number): { text: string; start: number } {
  let lead = 0;
  while (lead < chars.length && WHITE_SPACE.test(chars[lead])) lead++;
  let trail = 0;
  while (trail < chars.length - lead && WHITE_SPACE.test(chars[chars.length - 1 - trail])) trail++;
  const width = Math.max(0, chars.length - lead - trail);
  const c = Math.min(Math.max(0, column - lead), width);
  let from = Math.max(0, c - PREVIEW_LEAD);
  if (from + PREVIEW_CHARS > width) from = Math.max(0, width - PREVIEW_CHARS);
  const to = Math.min(from + PREVIEW_CHARS, width);
  let text = chars.slice(lead + from, lead + to).join("");
  let start = c - from;
  if (from > 0) {
    text = "…" + text;
    start++;
  }
  if (to < width) text += "…";
  return { text, start };
}

// For each character as written, how many lower-cased characters end with it.
function lowerEnds(chars: string[]): number[] {
  let total = 0;
  return chars.map((ch) => (total += [...ch.toLowerCase()].length));
}

function searchLine(
  line: string,
  number: number,
  needle: string,
  needleChars: number,
  hits: SearchHit[],
  limit: number,
  wholeWord: boolean,
) {
  const lowered = line.toLowerCase();
  const next = (from: number) => {
    let at = lowered.indexOf(needle, from);
    while (wholeWord && at >= 0 && !wordBounded(lowered, at, at + needle.length)) at = lowered.indexOf(needle, at + charLength(lowered, at));
    return at;
  };
  let at = next(0);
  if (at < 0) return;
  const chars = [...line];
  const ends = lowerEnds(chars);
  const exact = ends[ends.length - 1] === chars.length;
  // The character as written that lower-cased character `column` came from.
  const startOf = (column: number) => (exact ? column : ends.findIndex((e) => e > column));
  const endOf = (column: number) => (exact || column === 0 ? column : ends.findIndex((e) => e >= column) + 1);
  while (at >= 0 && hits.length < limit) {
    const column = [...lowered.slice(0, at)].length;
    const start = startOf(column);
    const end = endOf(column + needleChars);
    const p = preview(chars, start);
    hits.push({ line: number, ordinal: hits.length, preview: p.text, start: p.start, len: end - start });
    at = next(at + needle.length);
  }
}

// Match case and patterns, matched in the line as written. The fixture's
// patterns run on the page's own engine: it only ever searches the
// fixture's own notes, never a folder from outside.
function* spansIn(line: string, find: RegExp, wholeWord: boolean): Generator<[number, number]> {
  find.lastIndex = 0;
  let m: RegExpExecArray | null;
  while ((m = find.exec(line))) {
    const at = m.index;
    const end = at + m[0].length;
    if (end === at || (wholeWord && !wordBounded(line, at, end))) {
      if (at >= line.length) return;
      find.lastIndex = at + charLength(line, at);
      continue;
    }
    yield [at, end];
    find.lastIndex = end;
  }
}

function searchLineAsWritten(line: string, number: number, find: RegExp, wholeWord: boolean, hits: SearchHit[], limit: number) {
  const chars = [...line];
  for (const [at, end] of spansIn(line, find, wholeWord)) {
    if (hits.length >= limit) return;
    const p = preview(chars, [...line.slice(0, at)].length);
    hits.push({ line: number, ordinal: hits.length, preview: p.text, start: p.start, len: [...line.slice(at, end)].length });
  }
}

function patternOf(query: string, options: SearchOptions): RegExp {
  const source = options.regex ? query : query.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  try {
    return new RegExp(source, options.matchCase ? "gu" : "giu");
  } catch (e) {
    throw new Error(INVALID_PATTERN + errorMessage(e));
  }
}

/** Searches `docs` (path and text, in the folder walk's order). */
export function searchDocuments(docs: Iterable<[string, string]>, query: string, options: SearchOptions = NO_OPTIONS): SearchResult[] {
  if ([...query].length < 2) return [];
  const asWritten = options.matchCase || options.regex ? patternOf(query, options) : null;
  const needle = query.toLowerCase();
  const needleChars = [...needle].length;
  const results: SearchResult[] = [];
  let total = 0;
  for (const [rel, text] of docs) {
    if (total >= IN_ALL) continue;
    const hits: SearchHit[] = [];
    const limit = Math.min(PER_DOCUMENT, IN_ALL - total);
    for (const [i, line] of lines(text).entries()) {
      if (asWritten) searchLineAsWritten(line, i + 1, asWritten, options.wholeWord, hits, limit);
      else searchLine(line, i + 1, needle, needleChars, hits, limit, options.wholeWord);
      if (hits.length >= limit) break;
    }
    total += hits.length;
    if (hits.length) results.push({ rel, name: rel.split("/").pop()!, hits, truncated: hits.length >= limit });
  }
  return results;
}

/** The folder walk's order: each folder's subfolders before its files, both by name. */
export function walkOrder(rels: readonly string[]): string[] {
  const byName = (a: string, b: string) => {
    const x = a.toLowerCase();
    const y = b.toLowerCase();
    return x < y ? -1 : x > y ? 1 : a < b ? -1 : a > b ? 1 : 0;
  };
  const walk = (prefix: string, paths: string[]): string[] => {
    const folders = new Map<string, string[]>();
    const files: string[] = [];
    for (const p of paths) {
      const slash = p.indexOf("/");
      if (slash < 0) files.push(p);
      else {
        const name = p.slice(0, slash);
        folders.set(name, [...(folders.get(name) ?? []), p.slice(slash + 1)]);
      }
    }
    const sub = [...folders.keys()].sort(byName).flatMap((name) => walk(`${prefix}${name}/`, folders.get(name)!));
    return [...sub, ...files.sort(byName).map((f) => prefix + f)];
  };
  return walk("", [...rels]);
}

/** find_pattern as the host answers it: per text, [start, end) pairs, never across a line break. */
export function findPatternIn(pattern: string, texts: string[], options: SearchOptions): number[][] {
  const find = patternOf(pattern, { ...options, regex: true });
  return texts.map((text) => {
    const spans: number[] = [];
    let base = 0;
    for (const line of text.split("\n")) {
      for (const [at, end] of spansIn(line, find, options.wholeWord)) spans.push(base + at, base + end);
      base += line.length + 1;
    }
    return spans;
  });
}
