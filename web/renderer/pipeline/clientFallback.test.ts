// The page's own loop cannot be loaded (a broken install): every document
// says so, now and later, instead of showing "Loading…" for ever.
import { describe, expect, it, vi } from "vitest";

vi.mock("./loop", () => {
  throw new Error("Failed to fetch the render loop");
});

describe("rendering on the page without its loop", () => {
  it("answers each render, also a later one, with the failure", async () => {
    const { createRenderChannel } = await import("./client");
    const channel = createRenderChannel();
    const failure = (source: string) =>
      new Promise<string>((resolve, reject) =>
        channel.render(
          { source, lineOffset: 0, docDir: "", wiki: {}, held: [] },
          { unit: () => reject(new Error("a unit")), restart: () => {}, done: () => reject(new Error("done")), error: resolve },
        ),
      );
    // The test runner words the failed import its own way.
    const first = await failure("# One");
    expect(first).toMatch(/mock/i);
    expect(await failure("# Two")).toBe(first);
  });
});
