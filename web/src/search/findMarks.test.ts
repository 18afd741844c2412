// The rectangle behind a match in a diagram's label sits where the label
// is: in the label's own coordinates (the same parent, the label's own
// transform) around the label's box.
import { describe, expect, it } from "vitest";
import { FindMarks, SVG_MARK, SVG_MARK_CURRENT } from "./findMarks";

const SVG_NS = "http://www.w3.org/2000/svg";

function label(transform: string | null, box: { x: number; y: number; width: number; height: number }) {
  const pane = document.body.appendChild(document.createElement("div"));
  const svg = pane.appendChild(document.createElementNS(SVG_NS, "svg"));
  const group = svg.appendChild(document.createElementNS(SVG_NS, "g"));
  group.setAttribute("transform", "translate(100, 50)");
  const text = group.appendChild(document.createElementNS(SVG_NS, "text")) as SVGTextElement;
  if (transform) text.setAttribute("transform", transform);
  text.textContent = "Sensor node";
  // The engine's box of the label in its own user space (jsdom lays nothing out).
  text.getBBox = () => ({ ...box }) as DOMRect;
  return { pane, group, text };
}

describe("find marks in a diagram", () => {
  it.each([
    ["a label moved and turned by its own transform", "translate(40 12) rotate(-90)"],
    ["a label placed by its group alone", null],
  ])("draws behind %s, around its box", (_, transform) => {
    const { pane, group, text } = label(transform, { x: -25, y: -10, width: 50, height: 12 });
    const marks = new FindMarks(pane);
    marks.show([{ node: text.firstChild as Text, start: 0, end: 6, svgText: text }], 0);
    const rect = text.previousElementSibling!;
    expect(rect.parentNode).toBe(group);
    expect(rect.getAttribute("class")).toBe(`${SVG_MARK} ${SVG_MARK_CURRENT}`);
    expect(rect.getAttribute("transform")).toBe(transform);
    const at = (name: string) => Number(rect.getAttribute(name));
    expect([at("x"), at("y"), at("width"), at("height")]).toEqual([-27, -11, 54, 14]);
    marks.clear();
    expect(group.querySelector(`.${SVG_MARK}`)).toBeNull();
    pane.remove();
  });
});
