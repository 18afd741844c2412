// A render with a credit sends that many units and waits until the page
// asks for more: a slow reader (an export drawing each unit) does not have
// the whole document's trees piling up on the page's side.
import { describe, expect, it } from "vitest";
import { createRenderLoop } from "./loop";
import type { FromWorker } from "./protocol";

const settle = async () => {
  for (let i = 0; i < 50; i++) await new Promise((r) => setTimeout(r, 0));
};

describe("a render with a credit", () => {
  it("sends its credit's units, then one more turn's for each ask, and finishes", async () => {
    const got: FromWorker[] = [];
    const loop = createRenderLoop((m) => got.push(m));
    const source = Array.from({ length: 12 }, (_, i) => `## Part ${i}\n\n${"Words to fill a piece. ".repeat(200)}\n`).join("\n");
    const units = () => got.filter((m) => m.type === "unit").length;
    loop({ type: "render", view: 1, id: 7, request: { source, lineOffset: 0, docDir: "", wiki: {}, held: [], credit: 2 } });
    await settle();
    expect(units()).toBe(2);
    loop({ type: "more", view: 1, id: 7, units: 3 });
    await settle();
    expect(units()).toBe(5);
    // An ask for a render no longer running is nothing.
    loop({ type: "more", view: 1, id: 6, units: 100 });
    await settle();
    expect(units()).toBe(5);
    loop({ type: "more", view: 1, id: 7, units: 1000 });
    await settle();
    expect(got.at(-1)?.type).toBe("done");
    expect(units()).toBeGreaterThan(5);
  });
});
