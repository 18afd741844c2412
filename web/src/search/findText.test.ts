import { describe, expect, it } from "vitest";
import { TextIndex, chooseCurrent, counterText, stepIndex } from "./findText";

function page(html: string) {
  const root = document.createElement("div");
  root.innerHTML = html;
  return root;
}
const found = (root: Element, query: string) => TextIndex.of(root).find(query).map((m) => m.node.data.slice(m.start, m.end));

describe("finding in the page", () => {
  it("counts a doubled occurrence twice, never across elements, and never overlapping", () => {
    const root = page("<p>abab and <b>a</b>b</p><p>aaa</p>");
    expect(found(root, "ab")).toEqual(["ab", "ab"]);
    expect(found(root, "aa")).toEqual(["aa"]);
  });

  it("compares in lower case and maps a growing lower case back to the text as written", () => {
    const root = page("<p>Sensor SENSOR İstanbul</p>");
    expect(found(root, "sensor")).toEqual(["Sensor", "SENSOR"]);
    const [m] = TextIndex.of(root).find("stan");
    expect(m.node.data.slice(m.start, m.end)).toBe("stan");
  });

  it("leaves out style, script, white space and KaTeX's hidden MathML copy", () => {
    const root = page(
      '<style>p.x{}</style><p>x</p><span class="katex"><span class="katex-mathml">frac x</span><span>x</span></span>',
    );
    expect(found(root, "x")).toEqual(["x", "x"]);
    expect(TextIndex.of(root).size).toBe(2);
  });

  it("records the SVG text element that draws a match", () => {
    const root = page('<svg><g><text transform="translate(1,2)"><tspan>Sensor</tspan></text></g></svg><p>sensor</p>');
    const [inSvg, inHtml] = TextIndex.of(root).find("sensor");
    expect(inSvg.svgText?.tagName).toBe("text");
    expect(inHtml.svgText).toBeNull();
  });
});

describe("current match and stepping", () => {
  it.each([
    // count, seed, query, expected
    [5, { query: "ab", ordinal: 3 }, "ab", 3],
    [2, { query: "ab", ordinal: 7 }, "ab", 1],
    [5, { query: "ab", ordinal: 3 }, "abc", 0],
    [0, { query: "ab", ordinal: 3 }, "ab", 0],
    [5, null, "ab", 0],
  ])("%i matches, seed %j, query %s: %i", (count, seed, query, expected) => {
    expect(chooseCurrent(count, seed, query)).toBe(expected);
  });

  it.each([
    [4, 1, 5, 0],
    [0, -1, 5, 4],
    [2, 1, 5, 3],
    [0, 1, 1, 0],
    [0, 1, 0, 0],
  ])("from %i by %i of %i gives %i", (index, step, count, expected) => {
    expect(stepIndex(index, step, count)).toBe(expected);
  });

  it("counter", () => {
    expect([counterText("", 0, 0), counterText("x", 0, 0), counterText("x", 12, 2)]).toEqual(["", "0/0", "3/12"]);
  });
});
