import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchResult } from "../host/protocol";
import { SearchRequests, boldParts, metaText, type SearchView } from "./folderSearch";

const result = (rel: string, hits: number, truncated = false): SearchResult => ({
  rel,
  name: rel,
  hits: Array.from({ length: hits }, (_, i) => ({ line: i + 1, ordinal: i, preview: "x", start: 0, len: 1 })),
  truncated,
});
const done = (results: SearchResult[]): SearchView => ({ results, searching: false, error: null });

describe("bold part of a preview", () => {
  it.each([
    ["start 0 len 3 in six letters", "sensor", 0, 3, { before: "", bold: "sen", after: "sor" }],
    ["counted in code points", "😀ab😀cd", 1, 3, { before: "😀", bold: "ab😀", after: "cd" }],
    ["len past the end is cut", "sensor", 4, 9, { before: "sens", bold: "or", after: "" }],
    ["start beyond the preview", "sensor", 6, 2, null],
    ["negative start", "sensor", -1, 2, null],
    ["len 0", "sensor", 2, 0, null],
  ])("%s", (_, preview, start, len, parts) => {
    expect(boldParts(preview, start, len)).toEqual(parts);
  });
});

describe("status line", () => {
  it.each([
    ["", done([]), null],
    ["  ", done([result("a.md", 3)]), null],
    ["a", done([]), "Type at least 2 characters"],
    // Spaces count: " a" has two code points and is searched.
    [" a", done([result("a.md", 1)]), "1 hit in 1 file"],
    ["ab", { ...done([]), searching: true }, "Searching…"],
    ["ab", done([result("a.md", 1)]), "1 hit in 1 file"],
    ["ab", done([result("a.md", 2), result("b.md", 1)]), "3 hits in 2 files"],
    ["ab", done([]), "0 hits in 0 files"],
    ["ab", { results: [], searching: false, error: "io: Permission denied" }, "Search failed: io: Permission denied"],
  ])("%j", (query, view, text) => {
    expect(metaText(query, view)).toBe(text);
  });
});

describe("requests", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup() {
    const answers: ((r: SearchResult[]) => void)[] = [];
    const search = vi.fn(() => new Promise<SearchResult[] | null>((resolve) => answers.push(resolve)));
    const views: SearchView[] = [];
    const requests = new SearchRequests(search, (v) => views.push(v));
    return { search, answers, views, requests };
  }

  it("sends nothing below two code points and one request 250 ms after the last change", async () => {
    const { search, requests } = setup();
    requests.change("s", false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(search).not.toHaveBeenCalled();
    requests.change("se", false);
    await vi.advanceTimersByTimeAsync(100);
    requests.change("sen", true);
    await vi.advanceTimersByTimeAsync(249);
    expect(search).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(search.mock.calls).toEqual([["sen", true]]);
  });

  it("drops an answer that arrives after a newer request was sent", async () => {
    const { answers, views, requests } = setup();
    requests.change("old", false);
    await vi.advanceTimersByTimeAsync(250);
    requests.change("new", false);
    await vi.advanceTimersByTimeAsync(250);
    answers[1]([result("new.md", 1)]);
    await vi.advanceTimersByTimeAsync(0);
    answers[0]([result("old.md", 5)]);
    await vi.advanceTimersByTimeAsync(0);
    expect(views.at(-1)).toEqual(done([result("new.md", 1)]));
  });

  it("keeps the listed results while a new query is pending, and a short query empties them", async () => {
    const { answers, views, requests } = setup();
    requests.change("ab", false);
    await vi.advanceTimersByTimeAsync(250);
    answers[0]([result("a.md", 1)]);
    await vi.advanceTimersByTimeAsync(0);
    requests.change("abc", false);
    expect(views.at(-1)).toEqual({ ...done([result("a.md", 1)]), searching: true });
    requests.change("a", false);
    expect(views.at(-1)).toEqual(done([]));
    await vi.advanceTimersByTimeAsync(1000);
    expect(answers).toHaveLength(1);
  });
});
