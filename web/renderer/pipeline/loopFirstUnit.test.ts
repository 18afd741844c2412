// On the page's own thread, a render asked to draw its first unit apart
// makes no further unit until the page has drawn, or has plainly stopped
// drawing.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createRenderLoop } from "./loop";
import type { FromWorker } from "./protocol";

const settle = async () => {
  for (let i = 0; i < 50; i++) await new Promise((r) => setTimeout(r, 0));
};
const source = Array.from({ length: 6 }, (_, i) => `## Part ${i}\n\n${"Words to fill a piece. ".repeat(200)}\n`).join("\n");
const request = { source, lineOffset: 0, docDir: "", wiki: {}, held: [] };

afterEach(() => vi.restoreAllMocks());

describe("the first unit drawn apart", () => {
  it("waits for the frame after the first unit, then renders the rest", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((f) => frames.push(f));
    const got: FromWorker[] = [];
    const loop = createRenderLoop((m) => got.push(m), { firstUnitDrawnApart: true });
    loop({ type: "render", view: 1, id: 1, request });
    await settle();
    expect(got.map((m) => m.type)).toEqual(["unit"]);
    expect(frames).toHaveLength(1);
    frames.shift()!(performance.now());
    await settle();
    expect(got.at(-1)?.type).toBe("done");
    expect(got.filter((m) => m.type === "unit").length).toBeGreaterThan(1);
  });

  it("goes on after a moment on a page that draws no frame", async () => {
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
    const got: FromWorker[] = [];
    const loop = createRenderLoop((m) => got.push(m), { firstUnitDrawnApart: true });
    loop({ type: "render", view: 1, id: 1, request });
    await vi.waitFor(() => expect(got.at(-1)?.type).toBe("done"), { timeout: 2000 });
  });
});
