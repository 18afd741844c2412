import { describe, expect, it } from "vitest";
import { scaleSvgToText } from "./svgScale";

const W = (n: number) => `calc(${n}px * var(--text-scale))`;

describe("scaleSvgToText", () => {
  it("sizes an SVG with a viewBox from the box, dropping other sizes", () => {
    const svg =
      '<svg id="d" width="100%" height="200" viewBox="0 0 400 200" style="max-width: 400px; background: white"><svg width="5" height="5"></svg></svg>';
    expect(scaleSvgToText(svg)).toBe(
      `<svg id="d" viewBox="0 0 400 200" style="width: ${W(400)}; height: ${W(200)}; background: white;"><svg width="5" height="5"></svg></svg>`,
    );
  });

  it("creates a style when there is none", () => {
    expect(scaleSvgToText('<svg viewBox="0,0,10.5,20"/>')).toBe(
      `<svg viewBox="0,0,10.5,20" style="width: ${W(10.5)}; height: ${W(20)};"/>`,
    );
  });

  it("without a viewBox rewrites pixel sizes and leaves unitless ones", () => {
    const svg = '<svg width="300px" height="100" style="max-width: 300px; height: 90px; color: red">';
    expect(scaleSvgToText(svg)).toBe(
      `<svg height="100" style="width: ${W(300)}; max-width: ${W(300)}; height: ${W(90)}; color: red;">`,
    );
  });

  it("leaves text without an svg tag alone", () => {
    expect(scaleSvgToText("<div>no</div>")).toBe("<div>no</div>");
  });
});
