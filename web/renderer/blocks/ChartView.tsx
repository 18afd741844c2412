import { useEffect, useRef, useState } from "react";
import type { Theme } from "../context";
import { chartConfig, findDataUrl, toVegaLite, type ChartKind } from "./chartSpec";
import { loadChartEngine } from "../engines";
import { errorMessage } from "../errorMessage";
import { useEngineLinks } from "../links";
import { BlockBox, type FencedBlockProps } from "./Block";
import { WithPaperCopy } from "./PaperCopy";

export interface ChartViewProps {
  kind: ChartKind;
  code: string;
  theme: Theme;
}

const REDRAW_DELAY_MS = 150;
const WIDTH_STEP_PX = 8;
const SCALE_STEP = 0.001;

export function textScale(el: Element): number {
  const v = parseFloat(getComputedStyle(el).getPropertyValue("--text-scale"));
  return Number.isFinite(v) && v > 0 ? v : 1;
}

/** The specification to draw, checked for remote data before any engine sees it. */
export function prepareSpec(kind: ChartKind, code: string): Record<string, unknown> {
  const parsed: unknown = JSON.parse(code);
  const spec = (kind === "chart" ? toVegaLite(parsed) : parsed) as Record<string, unknown>;
  const url = findDataUrl(spec);
  if (url !== null) throw new Error(`remote chart data (url: ${url}) is not allowed`);
  return spec;
}

type Engine = Awaited<ReturnType<typeof loadChartEngine>>;

/**
 * The engine's loader with its links (an href channel) handed to the
 * reader's link handling: the engine's own way of following one does
 * nothing in the reader but show a pointer.
 */
function linkLoader(vega: Engine["vega"], follow: (href: string) => boolean) {
  const loader = vega.loader();
  const sanitize = loader.sanitize.bind(loader);
  loader.sanitize = (uri, options) => {
    if ((options as { context?: string } | undefined)?.context !== "href") return sanitize(uri, options);
    follow(String(uri));
    return Promise.reject(new Error("followed by the reader"));
  };
  return loader;
}

/**
 * The specification drawn in a box `measured` pixels wide at text scale
 * `scale`; null when it fills its box and the box has no width yet.
 */
export function sizedSpec(kind: ChartKind, code: string, measured: number, scale: number): Record<string, unknown> | null {
  const spec = { ...prepareSpec(kind, code) };
  if (spec.width === "container") {
    if (measured <= 0) return null;
    spec.width = measured;
  } else if (typeof spec.width === "number") {
    const w = Math.round(spec.width * scale);
    spec.width = measured > 0 ? Math.min(w, measured) : w;
  }
  if (typeof spec.height === "number") spec.height = Math.round(spec.height * scale);
  return spec;
}

/** Draws `spec` into `target`; `loader` hands its links to the reader (none for a copy that leaves the page). */
export async function embedChart(
  target: HTMLElement,
  kind: ChartKind,
  spec: Record<string, unknown>,
  theme: Theme,
  scale: number,
  loader?: ReturnType<typeof linkLoader>,
): Promise<{ finalize(): void }> {
  const { embed, expressionInterpreter } = await loadChartEngine();
  return embed(target, spec as never, {
    mode: kind === "vega" ? "vega" : "vega-lite",
    actions: false,
    renderer: "svg",
    // The page's policy forbids generated code: interpret the expression trees instead.
    ast: true,
    expr: expressionInterpreter,
    config: chartConfig(theme, scale) as never,
    ...(loader ? { loader } : {}),
  });
}

// What each chart on the page was drawn from, for drawing it again elsewhere (export).
const sources = new WeakMap<Element, { kind: ChartKind; code: string; theme: Theme }>();

export function chartSource(el: Element) {
  return sources.get(el) ?? null;
}

export function ChartView({ kind, code, theme }: ChartViewProps) {
  const follow = useEngineLinks();
  const outer = useRef<HTMLElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  const [error, setError] = useState<string | null>(null);
  // Busy from the first drawing until it is on the page or has failed; what
  // waits for a complete document (export, printing) waits for this.
  const [drawing, setDrawing] = useState(true);

  useEffect(() => {
    const el = outer.current;
    const target = inner.current;
    if (!el || !target) return;
    sources.set(el, { kind, code, theme });
    let ended = false;
    let view: { finalize(): void } | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let rememberedWidth = -1;
    let lastScale = 1;
    let watchers: Array<{ disconnect(): void }> = [];

    const draw = async (): Promise<boolean> => {
      try {
        const scale = textScale(el);
        const measured = Math.round(el.getBoundingClientRect().width);
        const spec = sizedSpec(kind, code, measured, scale);
        lastScale = scale;
        // Inside a hidden panel there is nothing to fit yet; the size watcher draws later.
        if (spec === null) {
          setError(null);
          return true;
        }
        if (spec.width !== undefined) rememberedWidth = measured;

        const { vega } = await loadChartEngine();
        if (ended) return false;
        view?.finalize();
        view = null;
        target.replaceChildren();
        const result = await embedChart(target, kind, spec, theme, scale, linkLoader(vega, follow));
        if (ended) {
          result.finalize();
          return false;
        }
        view = result;
        setError(null);
        return true;
      } catch (e) {
        if (!ended) setError(errorMessage(e));
        return false;
      }
    };

    const check = () => {
      const width = Math.round(el.getBoundingClientRect().width);
      const scale = textScale(el);
      if (Math.abs(width - rememberedWidth) < WIDTH_STEP_PX && Math.abs(scale - lastScale) <= SCALE_STEP) return;
      clearTimeout(timer);
      timer = setTimeout(() => void draw(), REDRAW_DELAY_MS);
    };

    const watch = () => {
      if (typeof ResizeObserver !== "undefined") {
        const ro = new ResizeObserver(check);
        ro.observe(el);
        watchers.push(ro);
      }
      // The reading zoom is a style variable on the root element.
      const mo = new MutationObserver(check);
      mo.observe(document.documentElement, { attributes: true, attributeFilter: ["style"] });
      watchers.push(mo);
    };

    setError(null);
    setDrawing(true);
    void draw().then((ok) => {
      if (ended) return;
      setDrawing(false);
      if (ok) watch();
    });

    return () => {
      ended = true;
      clearTimeout(timer);
      for (const w of watchers) w.disconnect();
      watchers = [];
      view?.finalize();
      view = null;
    };
  }, [kind, code, theme, follow]);

  return (
    <BlockBox className="pm-chart" ref={outer} busy={drawing}>
      <div ref={inner} hidden={error !== null} />
      {error !== null && (
        <BlockBox className="pm-diagram pm-diagram--error" role="img" aria-label="Chart failed to render">
          <p className="pm-diagram__msg">{`Chart error: ${error}`}</p>
          <pre>
            <code>{code}</code>
          </pre>
        </BlockBox>
      )}
    </BlockBox>
  );
}

/** A chart, vega-lite or vega fence: the chart, with its light copy for paper under the dark theme. */
export function ChartBlock({ lang, text, theme }: FencedBlockProps) {
  return <WithPaperCopy theme={theme} draw={(t) => <ChartView kind={lang as ChartKind} code={text} theme={t} />} />;
}
