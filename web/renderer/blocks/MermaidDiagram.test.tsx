import { describe, expect, it, vi } from "vitest";
import { act } from "react";

const initialize = vi.fn();
const render = vi.fn();
vi.mock("../engines", async (importOriginal) => {
  const DOMPurify = (await import("dompurify")).default;
  return {
    ...(await importOriginal<typeof import("../engines")>()),
    loadMermaid: async () => ({ mermaid: { initialize, render }, DOMPurify }),
    loadChartEngine: vi.fn(),
  };
});

const { MermaidDiagram } = await import("./MermaidDiagram");
const { makeContext, mount } = await import("../testing");

describe("MermaidDiagram", () => {
  it("configures the engine every time, numbers ids and sanitises the SVG", async () => {
    render.mockImplementation(async (id: string) => ({
      svg: `<svg id="${id}" viewBox="0 0 400 200" onload="alert(1)"><style>.a{fill:red}</style><script>alert(2)</script><foreignObject><div>html</div></foreignObject><text class="a">ok</text></svg>`,
    }));
    const m = await mount(<MermaidDiagram code="graph TD; A-->B" theme="dark" />);
    const config = initialize.mock.calls.at(-1)![0];
    expect(config).toMatchObject({
      startOnLoad: false,
      securityLevel: "strict",
      theme: "dark",
      htmlLabels: false,
      flowchart: { htmlLabels: false },
      themeCSS: ".grid .tick text { font-size: 13px; }",
    });
    expect(config).not.toHaveProperty("gantt");
    const firstId = render.mock.calls[0][0] as string;
    expect(firstId).toMatch(/^pm-mermaid-\d+$/);

    const box = m.container.querySelector(".pm-diagram")!;
    const svg = box.querySelector("svg")!;
    expect(svg.getAttribute("style")).toBe("width: calc(400px * var(--text-scale)); height: calc(200px * var(--text-scale));");
    expect(svg.hasAttribute("onload")).toBe(false);
    expect(box.querySelector("script, foreignObject, foreignobject")).toBeNull();
    expect(box.querySelector("style")?.textContent).toBe(".a{fill:red}");

    await m.rerender(<MermaidDiagram code="graph TD; A-->B" theme="light" />);
    expect(initialize.mock.calls.at(-1)![0].theme).toBe("default");
    const n = Number(firstId.slice("pm-mermaid-".length));
    expect(render.mock.calls[1][0]).toBe(`pm-mermaid-${n + 1}`);
    m.unmount();
  });

  it("shows the error block with the source, and drops late results", async () => {
    render.mockRejectedValueOnce(new Error("Parse error on line 1"));
    const m = await mount(<MermaidDiagram code="graph ??" theme="light" />);
    const block = m.container.querySelector(".pm-diagram--error")!;
    expect(block.getAttribute("role")).toBe("img");
    expect(block.getAttribute("aria-label")).toBe("Diagram failed to render");
    expect(block.querySelector(".pm-diagram__msg")!.textContent).toBe("Diagram error: Parse error on line 1");
    expect(block.querySelector("pre code")!.textContent).toBe("graph ??");

    let finish!: (v: { svg: string }) => void;
    render.mockImplementationOnce(() => new Promise((r) => (finish = r)));
    render.mockImplementationOnce(async () => ({ svg: "<svg><text>second</text></svg>" }));
    await m.rerender(<MermaidDiagram code="graph A" theme="light" />);
    await m.rerender(<MermaidDiagram code="graph B" theme="light" />);
    await act(async () => finish({ svg: "<svg><text>stale</text></svg>" }));
    expect(m.container.textContent).toBe("second");
    m.unmount();
  });

  it("keeps the lines of a parse error, whose pointer lines up under the source", async () => {
    const message = "Parse error on line 2:\n...TD  A-->\n---------^\nExpecting 'SEMI', got 'EOF'";
    render.mockRejectedValueOnce(new Error(message));
    const m = await mount(<MermaidDiagram code={"graph TD\n  A-->"} theme="light" />);
    const msg = m.container.querySelector(".pm-diagram__msg")!;
    expect(msg.textContent).toBe(`Diagram error: ${message}`);
    expect(msg.classList).toContain("pm-diagram__msg--pre");
    m.unmount();
  });

  // click … href draws an SVG anchor, which the web view would not follow.
  it.each([
    ["https://example.com/", ["https://example.com/"], []],
    ["notes.md", [], ["notes.md"]],
    ["#intro", [], []],
  ])("hands the node link %j to the reader", async (href, external, links) => {
    render.mockImplementationOnce(async () => ({
      svg: `<svg xmlns:xlink="http://www.w3.org/1999/xlink"><a xlink:href="${href}"><g class="node clickable"><text>A</text></g></a><g class="node"><text>B</text></g></svg>`,
    }));
    const openExternal = vi.fn();
    const onLink = vi.fn();
    const m = await mount(<MermaidDiagram code={`graph TD; A-->B %% ${href}`} theme="light" />, makeContext({ openExternal, onLink }));
    const click = (el: Element) => {
      const event = new MouseEvent("click", { bubbles: true, cancelable: true });
      el.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const [a, b] = m.container.querySelectorAll("text");
    expect(click(a)).toBe(!href.startsWith("#"));
    expect(click(b)).toBe(false);
    expect([openExternal.mock.calls.flat(), onLink.mock.calls.flat()]).toEqual([external, links]);
    m.unmount();
  });

  it("says it is rendering until the engine answers", async () => {
    render.mockImplementationOnce(() => new Promise(() => {}));
    const m = await mount(<MermaidDiagram code="graph C" theme="light" />);
    const box = m.container.querySelector(".pm-diagram--loading")!;
    expect(box.textContent).toBe("Rendering diagram…");
    m.unmount();
  });
});
