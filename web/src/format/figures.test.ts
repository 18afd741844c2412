import { describe, expect, it } from "vitest";
import { formatCount, formatModified, formatSize, readingMinutes, wordCount } from "./figures";

describe("status bar figures", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1024 * 1024 - 1, "1024.0 KB"],
    [1024 * 1024, "1.0 MB"],
    [5 * 1024 * 1024 + 300_000, "5.3 MB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each([
    ["empty", "", 0, 1],
    ["blank", "  \n\t ", 0, 1],
    ["front matter counted", "---\ntitle: x\n---\none two", 6, 1],
    ["299 words", "word ".repeat(299), 299, 1],
    ["300 words", "word ".repeat(300), 300, 2],
    ["no-break spaces", "word\u00a0".repeat(500), 500, 3],
    ["every kind of white space", " a\tb\nc\vd\fe\rf\u1680g\u2000h\u200ai\u2028j\u2029k\u202fl\u205fm\u3000n\ufeffo ", 15, 1],
    ["joiners and other marks are letters", "a\u200bb c\u00adD \u180e", 3, 1],
  ])("%s", (_, text, words, minutes) => {
    expect(wordCount(text)).toBe(words);
    expect(readingMinutes(wordCount(text))).toBe(minutes);
  });

  it("groups digits and formats times in the given locale", () => {
    expect(formatCount(1234567, "en-US")).toBe("1,234,567");
    expect(formatCount(1234567, "de-DE")).toBe("1.234.567");
    const text = formatModified(Date.UTC(2026, 2, 4, 17, 5), "en-US");
    expect(text).toMatch(/Mar 4, 2026/);
    expect(text).toMatch(/\d\d:05/);
    expect(text).toMatch(/[A-Z]{2,}|GMT|UTC/);
  });
});
