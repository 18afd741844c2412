import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { chartConfig, findDataUrl, toVegaLite } from "./chartSpec";

const embed = vi.fn();
const { loader } = (await import("vega")) as { loader: () => unknown };
const loadChartEngine = vi.fn(async () => ({ embed, expressionInterpreter: "interp", vega: { loader } }));
vi.mock("../engines", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../engines")>()),
  loadChartEngine: () => loadChartEngine(),
  loadMermaid: vi.fn(),
}));

const { ChartView } = await import("./ChartView");
const { makeContext, mount } = await import("../testing");

describe("chart shorthand", () => {
  const rows = [{ m: "Jan", v: 3 }];
  it.each([
    [[1, 2], "chart must be a JSON object"],
    ["bar", "chart must be a JSON object"],
    [{ type: "pie", data: rows, x: "m", y: "v" }, 'chart "type" must be one of: bar, line, area, point'],
    [{ data: rows, x: "m", y: "v" }, 'chart "type" must be one of: bar, line, area, point'],
    [{ type: "bar", data: {}, x: "m", y: "v" }, 'chart "data" must be an array of rows'],
    [{ type: "bar", data: rows, x: "m" }, 'chart needs "x" and "y"'],
  ])("refuses %j", (input, message) => {
    expect(() => toVegaLite(input)).toThrow(message);
  });

  it("builds a Vega-Lite specification", () => {
    expect(
      toVegaLite({ type: "line", title: "T", data: rows, x: "m", y: { field: "v", type: "ordinal" }, series: "s" }),
    ).toEqual({
      $schema: "https://vega.github.io/schema/vega-lite/v6.json",
      title: "T",
      data: { values: rows },
      mark: { type: "line", tooltip: true, point: true },
      encoding: {
        x: { field: "m", type: "nominal", sort: null },
        y: { field: "v", type: "ordinal", sort: null },
        color: { field: "s", type: "nominal", sort: null },
      },
      width: "container",
      height: 280,
    });
    expect(toVegaLite({ type: "bar", data: [], x: "a", y: "b" })).not.toHaveProperty("title");
  });

  // Bars and series stand in the data's order (Jan, Feb, Mar), not sorted by name.
  it.each([
    ["a nominal x", "m", { field: "m", type: "nominal", sort: null }],
    ["a written sort", { field: "m", sort: "-y" }, { field: "m", type: "nominal", sort: "-y" }],
    ["a temporal x", { field: "m", type: "temporal" }, { field: "m", type: "temporal" }],
  ])("keeps the data's order for %s", (_name, x, encoded) => {
    expect((toVegaLite({ type: "bar", data: rows, x, y: "v" }).encoding as { x: unknown }).x).toEqual(encoded);
  });
});

describe("remote data guard", () => {
  it.each([
    [{ data: { url: "https://x/data.csv" } }, "https://x/data.csv"],
    [{ layer: [{ mark: "bar" }, { data: { url: "cars.json" } }] }, "cars.json"],
    [{ transform: [{ lookup: "id", from: { data: { url: 7 } } }] }, "<non-string url>"],
    [{ data: { values: [{ url: "row-column" }] }, datasets: { d: [{ url: "x" }] } }, null],
    [{ hconcat: [{ data: { values: [] } }, { vconcat: [{ data: { url: "deep" } }] }] }, "deep"],
  ])("%j finds %j", (spec, found) => {
    expect(findDataUrl(spec)).toBe(found);
  });
});

describe("chart configuration", () => {
  it("scales the guide fonts and colours the dark theme", () => {
    const light = chartConfig("light", 1.5) as { style: Record<string, { fontSize: number }>; axis: object };
    expect(Object.values(light.style).map((s) => s.fontSize)).toEqual([24, 26, 26, 21]);
    expect(light.axis).not.toHaveProperty("labelColor");
    const dark = chartConfig("dark", 0.01) as { style: Record<string, { fontSize: number }>; axis: { gridColor: string } };
    expect(Object.values(dark.style).map((s) => s.fontSize)).toEqual([1, 1, 1, 1]);
    expect(dark.axis.gridColor).toBe("#36352f");
  });
});

describe("ChartView", () => {
  afterEach(() => {
    embed.mockReset();
    loadChartEngine.mockClear();
    vi.restoreAllMocks();
  });

  it("refuses remote data before loading the engine", async () => {
    const spec = JSON.stringify({ layer: [{ data: { url: "https://evil.example/d.json" }, mark: "bar" }] });
    const m = await mount(<ChartView kind="vega-lite" code={spec} theme="light" />);
    const block = m.container.querySelector(".pm-diagram--error")!;
    expect(block.getAttribute("aria-label")).toBe("Chart failed to render");
    expect(block.querySelector(".pm-diagram__msg")!.textContent).toBe(
      "Chart error: remote chart data (url: https://evil.example/d.json) is not allowed",
    );
    expect(block.querySelector("pre code")!.textContent).toBe(spec);
    expect(loadChartEngine).not.toHaveBeenCalled();
    m.unmount();
  });

  it("shows JSON syntax errors in the error block", async () => {
    const m = await mount(<ChartView kind="vega" code="{nope" theme="light" />);
    expect(m.container.querySelector(".pm-diagram__msg")!.textContent).toMatch(/^Chart error: .*JSON/);
    m.unmount();
  });

  it("scales sizes with the reading zoom, interprets expressions and finalises the view", async () => {
    // jsdom does not inherit custom properties; the engine's page does.
    const real = window.getComputedStyle;
    vi.spyOn(window, "getComputedStyle").mockImplementation((el) => {
      const style = real(el);
      style.setProperty("--text-scale", "1.5");
      return style;
    });
    const finalize = vi.fn();
    embed.mockResolvedValue({ finalize });
    const spec = { mark: "bar", width: 100, height: 200, data: { values: [] } };
    const m = await mount(<ChartView kind="vega" code={JSON.stringify(spec)} theme="dark" />);
    expect(embed).toHaveBeenCalledTimes(1);
    const [, drawn, opts] = embed.mock.calls[0];
    expect(drawn).toMatchObject({ width: 150, height: 300 });
    expect(opts).toMatchObject({ mode: "vega", actions: false, renderer: "svg", ast: true, expr: "interp" });
    expect(opts.config.style["guide-label"].fontSize).toBe(24);
    expect(opts.config.axis.labelColor).toBe("#a6a49c");
    m.unmount();
    expect(finalize).toHaveBeenCalled();
  });

  // The engine follows an href channel through its loader, which the web
  // view would not follow: the reader's link handling takes it instead.
  it.each([
    ["https://example.com/q?a=1", ["https://example.com/q?a=1"], []],
    ["notes.md#top", [], ["notes.md#top"]],
    ["javascript:alert(1)", [], [""]],
  ])("hands the chart link %j to the reader", async (href, external, links) => {
    embed.mockResolvedValue({ finalize: vi.fn() });
    const openExternal = vi.fn();
    const onLink = vi.fn();
    const code = JSON.stringify({ mark: "bar", width: 10, data: { values: [] } });
    const m = await mount(<ChartView kind="vega" code={code} theme="light" />, makeContext({ openExternal, onLink }));
    const opts = embed.mock.calls[0][2];
    await expect(opts.loader.sanitize(href, { context: "href" })).rejects.toThrow();
    expect([openExternal.mock.calls.flat(), onLink.mock.calls.flat()]).toEqual([external, links]);
    // Anything else the engine loads is checked as before.
    await expect(opts.loader.sanitize("pic.png", { context: "image" })).resolves.toMatchObject({ href: "pic.png" });
    m.unmount();
  });

  it("waits for a width before drawing a container-wide chart", async () => {
    const code = JSON.stringify({ type: "bar", data: [{ a: 1, b: 2 }], x: "a", y: "b" });
    const m = await mount(<ChartView kind="chart" code={code} theme="light" />);
    // jsdom lays nothing out: the width is 0, so nothing is drawn and nothing fails.
    expect(embed).not.toHaveBeenCalled();
    expect(m.container.querySelector(".pm-diagram--error")).toBeNull();
    await act(async () => {});
    m.unmount();
  });
});
