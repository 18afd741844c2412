// A chart drawn again at text scale 1, off the page, for a copy of the
// document that leaves the window (export): the window's zoom is baked into
// the drawn sizes and fonts, and the copy is read at scale 1.
import { chartSource, embedChart, sizedSpec, textScale } from "./blocks/ChartView";

/** The inner markup of `live` drawn at scale 1, or null when it cannot be drawn again. */
export async function chartAtScale1(live: Element): Promise<string | null> {
  const source = chartSource(live);
  if (!source) return null;
  // The room the chart has in a column at scale 1 as wide as the page
  // allows: the column's width limit follows the zoom.
  const column = live.closest(".pm-doc");
  const page = column?.parentElement?.clientWidth ?? 0;
  const box = document.createElement("article");
  box.className = "pm-doc";
  box.style.cssText = `position: fixed; left: -100000px; top: 0; width: ${page}px; visibility: hidden; --text-scale: 1`;
  const holder = document.createElement("div");
  holder.className = "pm-chart";
  const target = document.createElement("div");
  holder.append(target);
  box.append(holder);
  document.body.append(box);
  try {
    const liveWidth = Math.round(live.getBoundingClientRect().width);
    const room = Math.round(holder.getBoundingClientRect().width);
    const width = page > 0 && room > 0 ? Math.min(room, liveWidth) : Math.round(liveWidth / textScale(live));
    const spec = sizedSpec(source.kind, source.code, width, 1);
    if (spec === null) return null;
    const view = await embedChart(target, source.kind, spec, source.theme, 1);
    const markup = target.innerHTML;
    view.finalize();
    return markup;
  } catch {
    return null;
  } finally {
    box.remove();
  }
}

/**
 * Puts scale-1 drawings of the charts of `live` into `copy`, a deep copy of
 * it. Charts that are drawn at scale 1 already are left as they are.
 */
export async function redrawChartsAtScale1(live: Element, copy: Element): Promise<void> {
  const liveCharts = Array.from(live.querySelectorAll(".pm-chart"));
  const copied = Array.from(copy.querySelectorAll(".pm-chart"));
  if (liveCharts.length !== copied.length) return;
  await Promise.all(
    liveCharts.map(async (chart, i) => {
      if (Math.abs(textScale(chart) - 1) < 0.001) return;
      const inner = copied[i].firstElementChild;
      if (!inner || inner.hasAttribute("hidden")) return;
      const markup = await chartAtScale1(chart);
      if (markup !== null) inner.innerHTML = markup;
    }),
  );
}
