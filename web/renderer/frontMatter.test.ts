import { describe, expect, it } from "vitest";
import { splitFrontMatter } from "./frontMatter";

describe("splitFrontMatter", () => {
  it.each([
    [
      "keys, quotes and the blank line after",
      "---\ntitle: \"My doc\"\nauthor :  'Ann' \n---\n\nBody",
      { title: "My doc", author: "Ann" },
      "\nBody",
      4,
    ],
    ["CRLF line ends", "---\r\ntitle: T\r\n---\r\nBody", { title: "T" }, "Body", 3],
    ["text after the closing hyphens stays", "---\na: 1\n---tail\nBody", { a: "1" }, "tail\nBody", 2],
    ["later key wins, odd lines ignored", "---\na: 1\n- list\n  nested: x\na: 2\n---\n", { a: "2" }, "", 6],
    ["value is never parsed", "---\ntags: [a, b]\n---\nB", { tags: "[a, b]" }, "B", 3],
    ["a byte order mark first is skipped", "\uFEFF---\na: 1\n---\nBody", { a: "1" }, "Body", 3],
  ])("%s", (_name, text, meta, body, lineOffset) => {
    expect(splitFrontMatter(text)).toEqual({ meta, body, lineOffset });
  });

  it.each([
    ["no key line", "---\njust text\n---\nBody"],
    ["blank line first", "\n---\na: 1\n---\nBody"],
    ["never closed", "---\na: 1\nBody"],
    ["plain document", "# Title"],
  ])("whole text when %s", (_name, text) => {
    expect(splitFrontMatter(text)).toEqual({ meta: {}, body: text, lineOffset: 0 });
  });
});
