import { describe, expect, it } from "vitest";
import { firstInRegion, type Span } from "./activeHeading";

// Headings 40 px tall every 100 px from 0; null for one that takes no room.
const page = (count: number, hidden: number[] = []) => (i: number): Span | null =>
  i >= count || hidden.includes(i) ? null : { top: i * 100, bottom: i * 100 + 40 };

describe("firstInRegion", () => {
  it.each([
    ["no headings", 0, [], 0, 300, -1],
    ["the first one, at the very top", 10, [], 0, 300, 0],
    ["one cut by the region's top still counts", 10, [], 520, 820, 5],
    ["the one below when the top falls between two", 10, [], 545, 845, 6],
    ["none when the region lies between two", 10, [], 545, 590, -1],
    ["none below the last", 10, [], 2000, 2300, -1],
    ["a hidden one is passed over", 10, [6], 545, 845, 7],
    ["hidden ones around the middle of the search", 20, [9, 10, 11], 1150, 1450, 12],
    ["every one hidden", 5, [0, 1, 2, 3, 4], 0, 300, -1],
  ])("%s", (_name, count, hidden, top, bottom, want) => {
    expect(firstInRegion(count, page(count, hidden), top, bottom)).toBe(want);
  });

  it("measures a dozen headings of 4,000, not all of them", () => {
    let asked = 0;
    const spans = page(4000);
    expect(firstInRegion(4000, (i) => (asked++, spans(i)), 250_050, 250_350)).toBe(2501);
    expect(asked).toBeLessThan(20);
  });
});
