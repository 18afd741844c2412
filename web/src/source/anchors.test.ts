import { describe, expect, it } from "vitest";
import { interpolate } from "./anchors";

describe("interpolate", () => {
  // keys, others, value, expected
  it.each<[string, number[], number[], number, number]>([
    ["an empty list", [], [], 42, 0],
    ["a value before the first key", [100, 200], [10, 20], 50, 10],
    ["a value on the first key", [100, 200], [10, 20], 100, 10],
    ["a value after the last key", [100, 200], [10, 20], 900, 20],
    ["a single anchor", [100], [7], 300, 7],
    ["halfway between lines 10 and 20", [10, 20], [400, 800], 15, 600],
    ["halfway between positions, as a line", [400, 800], [10, 20], 600, 15],
    ["a value on an inner key", [0, 10, 20, 30], [1, 2, 3, 4], 20, 3],
    ["equal keys: the later of the two, no division by zero", [0, 10, 10, 20], [0, 5, 6, 9], 10, 6],
    ["bisection deep in a long list", Array.from({ length: 1001 }, (_, i) => i * 10), Array.from({ length: 1001 }, (_, i) => i + 1), 7345, 735.5],
  ])("%s", (_name, keys, others, value, expected) => {
    expect(interpolate(keys, others, value)).toBeCloseTo(expected, 9);
  });
});
