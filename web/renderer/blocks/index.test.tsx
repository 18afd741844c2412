import { describe, expect, it, vi } from "vitest";

// Diagram and chart engines that never finish loading: every drawn block stays as it first shows.
vi.mock("../engines", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../engines")>()),
  loadMermaid: () => new Promise(() => {}),
  loadChartEngine: () => new Promise(() => {}),
}));

const { fencedKindOf } = await import("./index");
const { renderMarkdown } = await import("../testing");
const { isSettled } = await import("../../src/doc/settled");

describe("the index of block kinds", () => {
  it.each([
    ["mermaid", "graph TD; A-->B", "DiagramBlock"],
    // Languages are taken as written, but for data.
    ["Mermaid", "graph TD; A-->B", "CodeFence"],
    ["vega-lite", "{}", "ChartBlock"],
    ["chart", "{}", "ChartBlock"],
    ["yml", "a: 1", "DataBlock"],
    ["JSON", "[1]", "DataBlock"],
    [null, '{"a": 1}', "DataBlock"],
    [null, "{ not json", "CodeFence"],
    ["c++", "int a;", "CodeFence"],
    [null, "plain", "CodeFence"],
  ])("draws a %s fence of %j with %s", (lang, text, component) => {
    expect(fencedKindOf(lang, text).component.name).toBe(component);
  });

  it("marks the boxes of the kinds that take their size late, busy while they are drawn", async () => {
    const md = [
      "```mermaid\ngraph TD; A-->B\n```",
      '```vega-lite\n{"mark": "bar"}\n```',
      "![a picture](a.png)",
      "```json\n[1]\n```",
      "```ts\nlet a = 1;\n```",
    ].join("\n\n");
    const el = await renderMarkdown(md, { fileAccess: { assetUrl: () => new Promise(() => {}) } });
    const late = [...el.querySelectorAll(".pm-late-size")].map((b) => [b.classList[0], b.getAttribute("aria-busy")]);
    expect(late).toEqual([
      ["pm-diagram", "true"],
      ["pm-chart", "true"],
      ["pm-img", "true"],
    ]);
    expect(el.querySelector(".pm-dataview, .pm-code")).not.toBeNull();
    expect(isSettled(el)).toBe(false);
  });
});
