export type ChartKind = "chart" | "vega-lite" | "vega";

type Json = null | boolean | number | string | Json[] | { [k: string]: Json };
type Spec = Record<string, unknown>;

const MARKS = ["bar", "line", "area", "point"];
const VEGA_LITE_SCHEMA = "https://vega.github.io/schema/vega-lite/v6.json";

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

const DISCRETE = new Set(["nominal", "ordinal"]);

// Categories stand in the order of the data (Jan, Feb, Mar), not sorted by
// name as the engine would sort them; a sort written in the chart wins.
function channel(v: unknown, defaultType: string) {
  const o = (typeof v === "string" ? { field: v } : v) as { field?: unknown; type?: unknown; sort?: unknown };
  const type = typeof o.type === "string" ? o.type : defaultType;
  const sort = o.sort !== undefined ? o.sort : DISCRETE.has(type) ? null : undefined;
  return { field: o.field, type, ...(sort !== undefined ? { sort } : {}) };
}

/** The `chart` shorthand as a full Vega-Lite specification. */
export function toVegaLite(input: unknown): Spec {
  if (!isObject(input)) throw new Error("chart must be a JSON object");
  const { type, data, x, y, series, title } = input;
  if (typeof type !== "string" || !MARKS.includes(type)) {
    throw new Error(`chart "type" must be one of: ${MARKS.join(", ")}`);
  }
  if (!Array.isArray(data)) throw new Error('chart "data" must be an array of rows');
  if (x === undefined || x === null || y === undefined || y === null) throw new Error('chart needs "x" and "y"');
  const encoding: Spec = { x: channel(x, "nominal"), y: channel(y, "quantitative") };
  if (series !== undefined) encoding.color = { field: series, type: "nominal", sort: null };
  const mark: Spec = { type, tooltip: true };
  if (type === "line") mark.point = true;
  return {
    $schema: VEGA_LITE_SCHEMA,
    ...(title !== undefined ? { title } : {}),
    data: { values: data },
    mark,
    encoding,
    width: "container",
    height: 280,
  };
}

/**
 * The first remote data address anywhere in a specification. Inline rows are
 * never searched: a row may well have a column called "url".
 */
export function findDataUrl(spec: unknown): string | null {
  if (Array.isArray(spec)) {
    for (const item of spec) {
      const found = findDataUrl(item);
      if (found !== null) return found;
    }
    return null;
  }
  if (!isObject(spec)) return null;
  for (const [key, value] of Object.entries(spec)) {
    if (key === "url") return typeof value === "string" ? value : "<non-string url>";
    if (key === "values" || key === "datasets") continue;
    const found = findDataUrl(value);
    if (found !== null) return found;
  }
  return null;
}

// The page's own face (see the stylesheet's --font-sans).
const FONT = "system-ui, sans-serif";

export function chartConfig(theme: "light" | "dark", scale: number): Spec {
  const size = (n: number) => Math.max(1, Math.round(n * scale));
  const dark = theme === "dark";
  const config: Record<string, Json> = {
    font: FONT,
    background: "transparent",
    style: {
      "guide-label": { font: FONT, fontSize: size(16) },
      "guide-title": { font: FONT, fontSize: size(17) },
      "group-title": { font: FONT, fontSize: size(17) },
      "group-subtitle": { font: FONT, fontSize: size(14) },
    },
    title: { font: FONT, subtitleFont: FONT, ...(dark ? { color: "#ecebe6" } : {}) },
    axis: {
      labelFont: FONT,
      titleFont: FONT,
      ...(dark
        ? {
            labelColor: "#a6a49c",
            titleColor: "#ecebe6",
            gridColor: "#36352f",
            domainColor: "#36352f",
            tickColor: "#36352f",
          }
        : {}),
    },
    legend: {
      labelFont: FONT,
      titleFont: FONT,
      ...(dark ? { labelColor: "#a6a49c", titleColor: "#ecebe6" } : {}),
    },
    text: { font: FONT },
  };
  if (dark) config.view = { stroke: "transparent" };
  return config;
}
