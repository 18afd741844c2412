import { describe, expect, it } from "vitest";
import { FIRST_LINES, LINES_PER_SLICE, LINE_CLASS, fillLines } from "./lineFill";

const text = (n: number, tag = "line") => Array.from({ length: n }, (_, i) => `${tag} ${i + 1}`).join("\n");

describe("writing a long file's lines", () => {
  it("writes a screen's worth at once and the rest a bounded slice at a time, each line once", async () => {
    const code = document.createElement("code");
    const total = FIRST_LINES + 3 * LINES_PER_SLICE + 5;
    let finished = false;
    const fill = fillLines(code, text(total), () => (finished = true));
    // The time a slice may take can end it sooner, never later.
    expect(fill.elements.length).toBeGreaterThan(0);
    expect(fill.elements.length).toBeLessThanOrEqual(FIRST_LINES);
    // Each slice is a task of its own, so each reports its lines as one batch.
    const batches: number[] = [];
    const linesIn = (node: Node) =>
      node instanceof Element ? Number(node.classList.contains(LINE_CLASS)) + node.querySelectorAll(`.${LINE_CLASS}`).length : 0;
    new MutationObserver((records) => {
      batches.push(records.flatMap((r) => [...r.addedNodes]).reduce((n, node) => n + linesIn(node), 0));
    }).observe(code, { childList: true, subtree: true });
    while (!finished) await new Promise((r) => setTimeout(r, 20));
    expect(batches.length).toBeGreaterThanOrEqual(3);
    for (const lines of batches) expect(lines).toBeLessThanOrEqual(LINES_PER_SLICE);
    expect(code.textContent).toBe(text(total) + "\n");
  });

  it("rewrites only the lines that changed on a reload, and a cancel stops the writing", async () => {
    const code = document.createElement("code");
    let finished = false;
    fillLines(code, text(50), () => (finished = true));
    expect(finished).toBe(true);
    const kept = code.querySelector('[data-line="2"]');
    fillLines(code, text(50).replace("line 7\n", "edited\n"), () => undefined);
    expect(code.querySelector('[data-line="2"]')).toBe(kept);
    expect(code.querySelector('[data-line="7"]')?.textContent).toBe("edited\n");

    const long = document.createElement("code");
    const fill = fillLines(long, text(FIRST_LINES * 3), () => undefined);
    const first = fill.elements.length;
    fill.cancel();
    await new Promise((r) => setTimeout(r, 60));
    expect(fill.elements).toHaveLength(first);
  });
});
