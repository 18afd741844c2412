// The folder search panel's rules, apart from React: what the status line
// says, which part of a preview is bold, where each file's hits start in the
// flat list, and the debounced, numbered requests.
import type { SearchResult } from "../host/protocol";
import { NO_OPTIONS, patternError, type SearchOptions } from "./searchOptions";
import { errorMessage } from "../../renderer/errorMessage";

export const MIN_QUERY = 2;
export const SEARCH_DELAY_MS = 250;

/** Code points, as the host counts them. */
export function codePoints(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

/** Status and results only show for a query with something visible in it. */
export const hasVisible = (query: string) => /\S/.test(query);

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** The status line under the field, or null when there is none. */
export function metaText(query: string, view: SearchView): string | null {
  const { searching, results, error } = view;
  if (!hasVisible(query)) return null;
  if (searching) return "Searching…";
  if (error !== null) return patternError(error) ?? `Search failed: ${error}`;
  if (codePoints(query) < MIN_QUERY) return "Type at least 2 characters";
  const hits = results.reduce((n, r) => n + r.hits.length, 0);
  return `${plural(hits, "hit", "hits")} in ${plural(results.length, "file", "files")}`;
}

export interface PreviewParts {
  before: string;
  bold: string;
  after: string;
}

/** Splits a preview around its match, by code points; null shows it plainly. */
export function boldParts(preview: string, start: number, len: number): PreviewParts | null {
  const chars = [...preview];
  if (start < 0 || len <= 0 || start >= chars.length) return null;
  return {
    before: chars.slice(0, start).join(""),
    bold: chars.slice(start, start + len).join(""),
    after: chars.slice(start + len).join(""),
  };
}

/** The flat index of each file's first hit, and the number of hits in all. */
export function firstHitIndices(results: readonly SearchResult[]): { first: number[]; total: number } {
  const first: number[] = [];
  let total = 0;
  for (const r of results) {
    first.push(total);
    total += r.hits.length;
  }
  return { first, total };
}

/** The file and hit at a flat index. */
export function hitAt(results: readonly SearchResult[], flat: number): { file: SearchResult; hit: number } | null {
  let rest = flat;
  for (const file of results) {
    if (rest < file.hits.length) return { file, hit: rest };
    rest -= file.hits.length;
  }
  return null;
}

export interface SearchView {
  results: SearchResult[];
  searching: boolean;
  /** The host's refusal of the latest request, if it failed. */
  error: string | null;
}

type Search = (query: string, includeData: boolean, options?: SearchOptions) => Promise<SearchResult[] | null>;

/**
 * Sends a query 250 ms after the last change; answers are numbered, and
 * only the latest request's answer is shown.
 */
export class SearchRequests {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private latest = 0;
  private view: SearchView = { results: [], searching: false, error: null };

  constructor(
    private readonly search: Search,
    /** `answered`: the view holds the host's answer (it never comes inside the caller's own call). */
    private readonly onView: (view: SearchView, answered: boolean) => void,
  ) {}

  change(query: string, includeData: boolean, options: SearchOptions = NO_OPTIONS): void {
    clearTimeout(this.timer);
    if (codePoints(query) < MIN_QUERY) {
      // Also makes an answer still on its way stale.
      this.latest++;
      this.emit({ results: [], searching: false, error: null });
      return;
    }
    // What is listed stays until the answer replaces it.
    this.emit({ ...this.view, searching: true });
    this.timer = setTimeout(() => void this.send(query, includeData, options), SEARCH_DELAY_MS);
  }

  private async send(query: string, includeData: boolean, options: SearchOptions) {
    const number = ++this.latest;
    try {
      const plain = !options.matchCase && !options.wholeWord && !options.regex;
      const answer = await (plain ? this.search(query, includeData) : this.search(query, includeData, options));
      if (number === this.latest) this.emit({ results: answer ?? [], searching: false, error: null }, true);
    } catch (e) {
      if (number === this.latest) this.emit({ results: [], searching: false, error: errorMessage(e) }, true);
    }
  }

  private emit(view: SearchView, answered = false) {
    this.view = view;
    this.onView(view, answered);
  }

  dispose(): void {
    clearTimeout(this.timer);
    this.latest++;
  }
}
