// A find bar opened on a folder search hit keeps its match in the middle of
// the pane while pictures above it come in, for as long as its window lasts
// and no longer. The pane's layout is given by hand: the match stands at
// `matchTop` in the pane's content, and the column's size changes are
// reported when the test says.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FixtureHost } from "../files/fixture";
import type { HostCalls } from "../host/hostCalls";
import { DocController } from "../doc/controller";
import { FindBar } from "./FindBar";
import { FindBarStore } from "./findBarStore";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** Stands in for the engine's resize observers: the test reports a size change. */
class SizeChanges {
  static observers = new Set<SizeChanges>();
  constructor(private readonly callback: () => void) {}
  observe() {
    SizeChanges.observers.add(this);
  }
  unobserve() {}
  disconnect() {
    SizeChanges.observers.delete(this);
  }
  static report() {
    for (const o of [...SizeChanges.observers]) o.callback();
  }
}

let matchTop = 0;
let unmount: (() => void) | null = null;
beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("ResizeObserver", SizeChanges);
  Range.prototype.getBoundingClientRect = function (this: Range) {
    const pane = (this.startContainer.parentElement as HTMLElement).closest<HTMLElement>(".pm-reader")!;
    return { top: matchTop - pane.scrollTop, bottom: matchTop + 20 - pane.scrollTop, height: 20, width: 60 } as DOMRect;
  };
});
afterEach(() => {
  unmount?.();
  unmount = null;
  delete (Range.prototype as { getBoundingClientRect?: unknown }).getBoundingClientRect;
  vi.unstubAllGlobals();
  vi.useRealTimers();
  SizeChanges.observers.clear();
});

function readingPane() {
  const pane = document.body.appendChild(document.createElement("div"));
  pane.className = "pm-reader";
  Object.defineProperty(pane, "clientHeight", { value: 500 });
  pane.getBoundingClientRect = () => ({ top: 0, bottom: 500 }) as DOMRect;
  pane.scrollTo = ((options: ScrollToOptions) => {
    pane.scrollTop = options.top ?? 0;
    pane.dataset.behavior = options.behavior;
  }) as typeof pane.scrollTo;
  const column = pane.appendChild(document.createElement("article"));
  column.className = "pm-doc";
  column.innerHTML = "<p>Pictures above.</p><p>The needle is here.</p>";
  return pane;
}

/** Opens the bar on the pane's first "needle"; answers the time it opened. */
async function openSeeded(pane: HTMLElement): Promise<number> {
  const fixture = new FixtureHost({ files: { "a.md": "# A" } });
  const view = new DocController({
    files: fixture.fileAccess(),
    host: {} as HostCalls,
    root: () => fixture.root,
    rememberRecent: async () => {},
    refreshRecents: async () => {},
    raiseNote: () => {},
  });
  view.setPane(pane);
  const store = new FindBarStore();
  const container = document.body.appendChild(document.createElement("div"));
  const root = createRoot(container);
  await act(async () => root.render(<FindBar view={view} store={store} />));
  unmount = () => {
    act(() => root.unmount());
    container.remove();
    pane.remove();
  };
  const opened = Date.now();
  await act(async () => store.open({ query: "needle", ordinal: 0 }));
  await vi.waitFor(() => expect(container.querySelector(".pm-search__count")?.textContent).toBe("1/1"));
  return opened;
}

describe("seeded find bar", () => {
  it("re-centres its match at once on each size change during its first second, then leaves the place to the reader", async () => {
    const pane = readingPane();
    matchTop = 900;
    const opened = await openSeeded(pane);
    // The middle of a 500 px pane: the 20 px match's top 240 px below the pane's.
    expect(pane.scrollTop).toBe(900 - 240);

    await act(async () => void vi.advanceTimersByTime(opened + 950 - Date.now()));
    matchTop = 1700;
    await act(async () => SizeChanges.report());
    expect(pane.scrollTop).toBe(1700 - 240);
    expect(pane.dataset.behavior).toBe("auto");

    await act(async () => void vi.advanceTimersByTime(100));
    matchTop = 2500;
    await act(async () => SizeChanges.report());
    expect(pane.scrollTop).toBe(1700 - 240);
  });

  it("stops re-centring at once when the reader scrolls", async () => {
    const pane = readingPane();
    matchTop = 900;
    await openSeeded(pane);
    pane.dispatchEvent(new Event("wheel"));
    pane.scrollTop = 100;
    matchTop = 1700;
    await act(async () => SizeChanges.report());
    expect(pane.scrollTop).toBe(100);
  });
});
