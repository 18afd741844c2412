// The search options' matching rules, as the find bar and the development
// fixture apply them (the host's table is in its own tests).
import { describe, expect, it } from "vitest";
import { searchDocuments, findPatternIn } from "../files/fixtureSearch";
import { TextIndex } from "./findText";
import { NO_OPTIONS, findLiteral, optionForKey, patternError, wordBounded, type SearchOptions } from "./searchOptions";

const CASE: SearchOptions = { matchCase: true, wholeWord: false, regex: false };
const WORD: SearchOptions = { matchCase: false, wholeWord: true, regex: false };
const CASE_WORD: SearchOptions = { matchCase: true, wholeWord: true, regex: false };

function page(html: string): TextIndex {
  const div = document.createElement("div");
  div.innerHTML = html;
  return TextIndex.of(div);
}
const found = (html: string, query: string, options: SearchOptions) =>
  page(html)
    .find(query, options)
    .map((m) => m.node.data.slice(m.start, m.end) + "@" + m.start);

describe("find bar matching with options", () => {
  it.each([
    ["all off ignores case", "<p>Foo foo FOO</p>", "foo", NO_OPTIONS, ["Foo@0", "foo@4", "FOO@8"]],
    ["match case", "<p>Foo foo FOO</p>", "foo", CASE, ["foo@4"]],
    ["match case, non-Latin", "<p>Дом дом</p>", "Дом", CASE, ["Дом@0"]],
    ["whole word", "<p>cat concat cat_x cat.</p>", "cat", WORD, ["cat@0", "cat@17"]],
    ["whole word ignores case", "<p>CAT cats</p>", "cat", WORD, ["CAT@0"]],
    ["whole word retries inside a rejected place", "<p>ababa aba</p>", "aba", WORD, ["aba@6"]],
    ["whole word, Cyrillic", "<p>кот котик кот.</p>", "кот", WORD, ["кот@0", "кот@10"]],
    ["whole word, Cyrillic in any case", "<p>КОТ котик</p>", "кот", WORD, ["КОТ@0"]],
    ["whole word, Greek", "<p>λόγος αλόγος λόγος,</p>", "λόγος", WORD, ["λόγος@0", "λόγος@13"]],
    ["whole word, CJK between punctuation", "<p>中文，我爱中文</p>", "中文", WORD, ["中文@0"]],
    ["whole word, a combining mark belongs to the word", "<p>cafe\u0301 cafe</p>", "cafe", CASE_WORD, ["cafe@6"]],
    ["whole word, an astral letter before", "<p>\u{1D400}ab ab</p>", "ab", WORD, ["ab@5"]],
    ["whole word over a node's edge: the node is the text", "<p>ab<b>ab</b></p>", "ab", WORD, ["ab@0", "ab@0"]],
  ])("%s", (_what, html, query, options, expected) => {
    expect(found(html, query, options)).toEqual(expected);
  });

  it("builds matches from the host's [start, end) pairs per text", () => {
    const index = page("<p>one <b>two</b></p><p>three</p>");
    expect(index.texts()).toEqual(["one ", "two", "three"]);
    const matches = index.matchesOf([[0, 3], [], [1, 3]]);
    expect(matches.map((m) => m.node.data.slice(m.start, m.end))).toEqual(["one", "hr"]);
  });
});

describe("search option rules", () => {
  it.each([
    ["a b", 0, 1, true],
    ["ab", 0, 1, false],
    ["x_y", 0, 1, false],
    ["日本", 0, 1, false],
    ["a,日", 2, 3, true],
    ["4x", 1, 2, false],
  ])("word boundary around [%#]", (text, start, end, bounded) => {
    expect(wordBounded(text, start, end)).toBe(bounded);
  });

  it("finds non-overlapping occurrences and skips words", () => {
    expect(findLiteral("aaaa", "aa", false)).toEqual([[0, 2], [2, 4]]);
    expect(findLiteral("aa aaa", "aa", true)).toEqual([[0, 2]]);
    expect(findLiteral("x", "", false)).toEqual([]);
  });

  it("toggles by Alt and the key's place, not by other modifiers", () => {
    expect(optionForKey({ altKey: true, ctrlKey: false, metaKey: false, key: "c", code: "KeyC" })).toBe("matchCase");
    expect(optionForKey({ altKey: true, ctrlKey: false, metaKey: false, key: "ц", code: "KeyW" })).toBe("wholeWord");
    expect(optionForKey({ altKey: true, ctrlKey: false, metaKey: false, key: "R", code: "KeyR" })).toBe("regex");
    expect(optionForKey({ altKey: true, ctrlKey: true, metaKey: false, key: "c", code: "KeyC" })).toBeNull();
    expect(optionForKey({ altKey: false, ctrlKey: false, metaKey: false, key: "c", code: "KeyC" })).toBeNull();
    expect(optionForKey({ altKey: true, ctrlKey: false, metaKey: false, key: "x", code: "KeyX" })).toBeNull();
  });

  it("names an invalid pattern in the status, and leaves other failures alone", () => {
    expect(patternError("invalid_pattern: missing ): (a")).toBe("Invalid regular expression: missing ): (a");
    expect(patternError("io: Permission denied")).toBeNull();
  });
});

describe("the development fixture answers the options as the host does", () => {
  const docs: Array<[string, string]> = [
    ["a.md", "Sensor sensor\nsensors here"],
    ["b.md", "кот котик"],
  ];
  const hits = (query: string, options: SearchOptions) =>
    searchDocuments(docs, query, options).flatMap((r) => r.hits.map((h) => `${r.rel}:${h.line}:${h.start}:${h.len}`));

  it.each([
    ["sensor", NO_OPTIONS, ["a.md:1:0:6", "a.md:1:7:6", "a.md:2:0:6"]],
    ["sensor", CASE, ["a.md:1:7:6", "a.md:2:0:6"]],
    ["sensor", WORD, ["a.md:1:0:6", "a.md:1:7:6"]],
    ["sensors?$", { ...NO_OPTIONS, regex: true }, ["a.md:1:7:6"]],
    ["^s\\w+", { ...CASE, regex: true }, ["a.md:2:0:7"]],
    ["кот", WORD, ["b.md:1:0:3"]],
  ])("%s %o", (query, options, expected) => {
    expect(hits(query, options as SearchOptions)).toEqual(expected);
  });

  it("refuses an invalid pattern with the host's text", () => {
    expect(() => searchDocuments(docs, "(ab", { ...NO_OPTIONS, regex: true })).toThrow(/^invalid_pattern: /);
    expect(findPatternIn("b+", ["abb\nb"], NO_OPTIONS)).toEqual([[1, 3, 4, 5]]);
  });
});
