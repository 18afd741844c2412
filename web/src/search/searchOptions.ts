// The three switches beside both search fields (match case, whole word,
// regular expression) and the matching rules they share with the host: a
// word is made of letters, marks, digits and connectors of any script.
import { INVALID_PATTERN } from "../host/protocol";

export interface SearchOptions {
  matchCase: boolean;
  wholeWord: boolean;
  regex: boolean;
}

export const NO_OPTIONS: SearchOptions = { matchCase: false, wholeWord: false, regex: false };

export const sameOptions = (a: SearchOptions, b: SearchOptions) =>
  a.matchCase === b.matchCase && a.wholeWord === b.wholeWord && a.regex === b.regex;

export const OPTION_KEYS: ReadonlyArray<{ option: keyof SearchOptions; key: string; label: string; sign: string }> = [
  { option: "matchCase", key: "c", label: "Match case", sign: "Aa" },
  { option: "wholeWord", key: "w", label: "Whole word", sign: "ab" },
  { option: "regex", key: "r", label: "Regular expression", sign: ".*" },
];

/** The option an Alt+letter key toggles, if any. */
export function optionForKey(e: { altKey: boolean; ctrlKey: boolean; metaKey: boolean; key: string; code?: string }): keyof SearchOptions | null {
  if (!e.altKey || e.ctrlKey || e.metaKey) return null;
  // By the key's place, so that other keyboard layouts toggle too.
  const letter = e.code?.startsWith("Key") ? e.code.slice(3).toLowerCase() : e.key.toLowerCase();
  return OPTION_KEYS.find((o) => o.key === letter)?.option ?? null;
}

const WORD_CHAR = /[\p{Alphabetic}\p{M}\p{Nd}\p{Pc}]/u;

function charBefore(text: string, at: number): string {
  if (at <= 0) return "";
  const low = text.charCodeAt(at - 1);
  if (low >= 0xdc00 && low <= 0xdfff && at >= 2) return text.slice(at - 2, at);
  return text.slice(at - 1, at);
}

/** True when [start, end) of `text` is not part of a longer word. */
export function wordBounded(text: string, start: number, end: number): boolean {
  if (WORD_CHAR.test(charBefore(text, start))) return false;
  const after = text.codePointAt(end);
  return after === undefined || !WORD_CHAR.test(String.fromCodePoint(after));
}

/** The UTF-16 length of the character at `at` (at least 1). */
export function charLength(text: string, at: number): number {
  const c = text.codePointAt(at);
  return c !== undefined && c > 0xffff ? 2 : 1;
}

/**
 * Non-overlapping occurrences of `needle` in `haystack` (both already
 * lower-cased or both as written), as [start, end) pairs; with `wholeWord`
 * those inside a longer word are passed over, and the next try starts one
 * character on.
 */
export function findLiteral(haystack: string, needle: string, wholeWord: boolean): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  if (!needle) return out;
  let at = haystack.indexOf(needle);
  while (at >= 0) {
    const end = at + needle.length;
    if (wholeWord && !wordBounded(haystack, at, end)) {
      at = haystack.indexOf(needle, at + charLength(haystack, at));
      continue;
    }
    out.push([at, end]);
    at = haystack.indexOf(needle, end);
  }
  return out;
}

/** The status text for a host error: an invalid pattern says what is wrong with it. */
export function patternError(error: string): string | null {
  return error.startsWith(INVALID_PATTERN) ? `Invalid regular expression: ${error.slice(INVALID_PATTERN.length)}` : null;
}
