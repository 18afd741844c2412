// The diagram and chart engines are large: each lives in its own chunk,
// fetched from the page's assets the first time a document needs it.
let mermaidEngine: Promise<typeof import("./engine-mermaid")> | null = null;
let chartEngine: Promise<typeof import("./engine-chart")> | null = null;

export function loadMermaid() {
  mermaidEngine ??= import("./engine-mermaid").catch((e) => {
    mermaidEngine = null;
    throw e;
  });
  return mermaidEngine;
}

export function loadChartEngine() {
  chartEngine ??= import("./engine-chart").catch((e) => {
    chartEngine = null;
    throw e;
  });
  return chartEngine;
}
