import { describe, expect, it } from "vitest";
import { shareRoom } from "./room";

describe("sharing the body row", () => {
  // A 1280-pixel window at each interface scale, and the edges around them.
  it.each([
    ["100 %", 1280, 300, { navWidth: 300, railFits: true }],
    ["125 %", 1024, 300, { navWidth: 300, railFits: true }],
    ["150 %: the rail gives way", 1280 / 1.5, 300, { navWidth: 300, railFits: false }],
    ["175 %: then the pane narrows", 1280 / 1.75, 300, { navWidth: 1280 / 1.75 - 460, railFits: false }],
    ["200 %: the pane at its minimum", 640, 300, { navWidth: 180, railFits: false }],
    ["a wide stored pane gives up its extra first", 900, 560, { navWidth: 440, railFits: false }],
    ["never below the minimum", 500, 300, { navWidth: 180, railFits: false }],
    ["a hidden pane takes no room", 700, null, { navWidth: null, railFits: false }],
    ["a hidden pane, room for the rail", 708, null, { navWidth: null, railFits: true }],
    ["not measured yet", Number.POSITIVE_INFINITY, 300, { navWidth: 300, railFits: true }],
  ] as const)("%s", (_, body, nav, room) => {
    expect(shareRoom(body, nav)).toEqual(room);
  });
});
