// The fixture's folder search against the host's answers for the cases that
// bite (the same rows as the broker's own tests); the end-to-end tests also
// compare it with the real broker on samples/.
import { describe, expect, it } from "vitest";
import { searchDocuments, walkOrder } from "./fixtureSearch";

const one = (text: string, query: string) => searchDocuments([["a.md", text]], query)[0] ?? null;

describe("fixture folder search", () => {
  it("finds every occurrence in a line, without overlaps, ignoring case", () => {
    const r = one("Foo foo\nFOO fOo\naaa\n", "foo")!;
    expect(r.hits.map((h) => [h.line, h.ordinal, h.start])).toEqual([
      [1, 0, 0],
      [1, 1, 4],
      [2, 2, 0],
      [2, 3, 4],
    ]);
    expect(one("aaa", "aa")!.hits).toHaveLength(1);
    expect(one("everywhere", "e")).toBeNull();
  });

  it.each([
    ["trimmed line", "   hello world", "world", { preview: "hello world", start: 6, len: 5 }],
    ["code points", "😀 x😀y", "😀y", { preview: "😀 x😀y", start: 3, len: 2 }],
    ["growing lower case", "İİ ab", "ab", { preview: "İİ ab", start: 3, len: 2 }],
    ["a query ending in a space never takes the \\r", "ab\r\nab ", "ab ", { preview: "ab", start: 0, len: 3 }],
  ])("%s", (_, text, query, hit) => {
    expect(one(text, query)!.hits[0]).toMatchObject(hit);
  });

  it("windows a long line around the occurrence", () => {
    const line = Array.from({ length: 400 }, (_, i) => String.fromCharCode(0x4e00 + i)).join("");
    const [hit] = one(line, line.slice(300, 302))!.hits;
    expect(hit.preview).toBe("…" + line.slice(220, 380) + "…");
    expect(hit.start).toBe(81);
  });

  it("caps at 200 per document and 2000 in all", () => {
    const exactly = one("ab\n".repeat(200), "ab")!;
    expect([exactly.hits.length, exactly.truncated]).toEqual([200, true]);
    const docs = Array.from({ length: 12 }, (_, i) => [`d${i}.md`, "ab\n".repeat(180)] as [string, string]);
    const all = searchDocuments(docs, "ab");
    expect(all).toHaveLength(12);
    expect(all.reduce((n, r) => n + r.hits.length, 0)).toBe(2000);
    expect(all.map((r) => r.truncated)).toEqual([...Array(11).fill(false), true]);
  });

  it("walks subfolders before the files of their parent", () => {
    expect(walkOrder(["z.md", "a.md", "sub/b.md", "Sub2/c.md"])).toEqual(["sub/b.md", "Sub2/c.md", "a.md", "z.md"]);
  });
});
