// This file must not import renderAll or MarkdownStatic: they load the parts
// at once, and the point here is the loop loading them on demand.
import { describe, expect, it } from "vitest";
import { createRenderLoop } from "../pipeline/loop";
import type { FromWorker, RenderRequest } from "../pipeline/protocol";
import { htmlAndMathLoaded, loadHtmlAndMath, mayNeedHtmlAndMath } from "./optionalParts";

const request = (source: string): RenderRequest => ({ source, lineOffset: 0, docDir: "", wiki: {}, held: [] });

describe("which texts may need the HTML and maths parts", () => {
  it.each([
    ["plain text with [[math-notes|Math notes]] and 3 < 4", true],
    ["plain text with [[math-notes|Math notes]] and 3 > 4", false],
    ["Mathematics, a $5 note and $ signs", false],
    ["inline $$x^2$$", true],
    ["```math\nx\n```", true],
    ["~~~ math\nx\n~~~", true],
    ["- item\n\n  ````math\n  x\n  ````", true],
    ["```js\nconst math = 1;\n```", false],
    ['<span class="math-inline">x</span>', true],
    ["an autolink <https://example.org>", true],
  ])("%j: %s", (source, expected) => {
    expect(mayNeedHtmlAndMath(source)).toBe(expected);
  });
});

describe("the render loop and the parts", () => {
  it("renders without them until a text may need them; a newer render while they load is the only one answered", async () => {
    const got: FromWorker[] = [];
    const waiting = new Map<number, () => void>();
    const receive = createRenderLoop((m) => {
      got.push(m);
      if (m.type === "done" || m.type === "error") waiting.get(m.id)?.();
    });
    const render = (id: number, source: string) =>
      new Promise<void>((r) => {
        waiting.set(id, r);
        receive({ type: "render", view: 1, id, request: request(source) });
      });
    const ofRun = (id: number) => got.filter((m) => m.id === id);

    await render(1, "# Plain\n\nNothing *special* here.");
    expect(htmlAndMathLoaded()).toBe(false);
    expect(ofRun(1).at(-1)?.type).toBe("done");

    void render(2, "Sum $$a^2$$.");
    await render(3, "# Newer\n\nplain");
    // The same load the loop waits for (its time varies with the machine's
    // load), then a few turns for the older run to end or, wrongly, answer.
    await loadHtmlAndMath();
    await new Promise((r) => setTimeout(r, 50));
    expect(htmlAndMathLoaded()).toBe(true);
    expect(ofRun(2)).toEqual([]);
    expect(ofRun(3).at(-1)?.type).toBe("done");

    await render(4, "Sum $$a^2$$ and <kbd>Ctrl</kbd>.");
    const units = JSON.stringify(ofRun(4));
    expect(units).toContain('"tagName":"pm-math"');
    expect(units).toContain('"tagName":"kbd"');
  });
});
