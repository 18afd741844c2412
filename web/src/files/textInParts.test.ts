import { describe, expect, it } from "vitest";
import type { TextPart } from "../host/protocol";
import { FIRST_PART_BYTES, PART_BYTES, readInParts } from "./textInParts";

// A file on a fake disk, read as the host reads a part: bytes from an
// offset, ended before a character the length cuts through.
function disk(initial: string) {
  const file = { text: initial, modifiedMs: 1 };
  const reads: number[] = [];
  let wholeReads = 0;
  let beforeRead: (offset: number) => void = () => {};
  const readPart = async (offset: number, length: number): Promise<TextPart> => {
    beforeRead(offset);
    reads.push(offset);
    const bytes = new TextEncoder().encode(file.text);
    let end = Math.min(bytes.length, offset + length);
    while (end < bytes.length && end > offset && (bytes[end] & 0xc0) === 0x80) end--;
    const text = new TextDecoder("utf-8", { fatal: true }).decode(bytes.subarray(offset, end));
    return { text, size: bytes.length, modifiedMs: file.modifiedMs, next: end };
  };
  const readWhole = async () => {
    wholeReads++;
    return file.text;
  };
  return {
    file,
    reads,
    wholeReads: () => wholeReads,
    onRead: (f: (offset: number) => void) => (beforeRead = f),
    read: () => readInParts(readPart, readWhole),
  };
}

// Long enough for several parts, with characters of every width on the cuts.
const LONG = "é日本😀 line\n".repeat(Math.ceil((FIRST_PART_BYTES + 2.5 * PART_BYTES) / 18));

describe("reading a text in parts", () => {
  it("answers the start first and the whole text joined from parts cut on whole characters", async () => {
    const d = disk(LONG);
    const { first, whole } = d.read();
    const start = await first;
    expect(start.whole).toBe(false);
    expect(LONG.startsWith(start.text)).toBe(true);
    expect(start.size).toBe(new TextEncoder().encode(LONG).length);
    expect(await whole).toBe(LONG);
    expect(d.reads.length).toBe(4);
    expect(d.wholeReads()).toBe(0);
  });

  it("answers a short text in its first part, whole", async () => {
    const d = disk("# Short\n");
    const { first, whole } = d.read();
    expect(await first).toEqual({ text: "# Short\n", whole: true, size: 8 });
    expect(await whole).toBe("# Short\n");
    expect(d.reads).toEqual([0]);
  });

  it("begins afresh when the file changes between parts, and reads it whole when it keeps changing", async () => {
    const once = disk(LONG);
    once.onRead((offset) => {
      if (offset > 0 && once.reads.length === 2) once.file.text = "changed " + LONG;
    });
    expect(await once.read().whole).toBe("changed " + LONG);
    expect(once.reads.filter((o) => o === 0).length).toBe(2);

    const always = disk(LONG);
    always.onRead((offset) => {
      if (offset > 0) always.file.modifiedMs++;
    });
    expect(await always.read().whole).toBe(LONG);
    expect(always.wholeReads()).toBe(1);
  });

  it("fails both the start and the whole when the first part is refused", async () => {
    const { first, whole } = readInParts(
      () => Promise.reject(new Error("not_found")),
      () => Promise.resolve("never"),
    );
    await expect(first).rejects.toThrow("not_found");
    await expect(whole).rejects.toThrow("not_found");
  });
});
